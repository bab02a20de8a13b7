// The buttons that drive the printer: the sample page and code-page test,
// the fixed commands and the printer settings, the command box and the
// version query, pictures, labels and the two companion programs.
//
// The command bytes are built by the printer actions (actions/); the
// handlers here only read the dialog, call the action and show its outcome.
#include <QFile>
#include <QProcess>
#include <string>

#include "ZqRaveloDlg.h"
#include "actions/label_print.h"
#include "actions/printer_settings.h"
#include "actions/raw_command.h"
#include "actions/run_files.h"
#include "actions/sample_page.h"
#include "actions/version_query.h"
#include "handler_guard.h"
#include "pelcor.h"
#include "template/dialog_template.h"
#include "texts/gbk_text.h"

namespace zqravelo {

using actions::FixedCommand;
using actions::PrinterSetting;

namespace {

constexpr LanguageText kBankNotReadText{
    actions::kBankNotReadMessageChinese.data(), actions::kBankNotReadMessageEnglish.data()};

// Settings that take no entry of a list.
constexpr int kNoChoiceList = 0;
constexpr int kNoChoice = -1;

// Companion programs, relative to the current folder. Both names hold a
// slash, so they are found there and never looked up along PATH.
constexpr const char* kHalvertProgram = "src/Halvert.exe";
constexpr const char* kDornexProgram = "src/Dornex.exe";

// A button that sends the same bytes to every printer.
void SendFixed(const CZqRaveloDlg& dialog, const char* handlerName, FixedCommand command) {
  RunGuarded(handlerName, [&] {
    if (!dialog.IsConnected()) return;
    actions::SendFixedCommand(command);
  });
}

// A settings button: a changed soft-switch bank on a DIP printer, a setting
// command on a COMMAND printer. choiceList names the list whose entry the
// setting takes (baud, density), kNoChoiceList for the others.
void ApplySetting(CZqRaveloDlg& dialog, const char* handlerName, PrinterSetting setting,
                  int choiceList = kNoChoiceList) {
  RunGuarded(handlerName, [&] {
    if (!dialog.IsConnected()) return;
    const int choice = choiceList != kNoChoiceList ? dialog.SelectedIndex(choiceList) : kNoChoice;
    const auto type = dialog.IsDipMode() ? actions::PrinterType::kDip
                                         : actions::PrinterType::kCommand;
    // A bank the printer never reported is not written back: its other
    // switches would be overwritten with zeros. The user is told so.
    if (actions::ApplyPrinterSetting(type, setting, choice) ==
        actions::SettingOutcome::kBankNotRead) {
      dialog.ShowWarning(kBankNotReadText);
    }
  });
}

void PrintLabelIfConnected(const CZqRaveloDlg& dialog, const char* handlerName,
                           actions::LabelSize size) {
  RunGuarded(handlerName, [&] {
    if (!dialog.IsConnected()) return;
    actions::PrintLabel(size);
  });
}

}  // namespace

// ---- Sample page and code-page test ----------------------------------------

void CZqRaveloDlg::OnPrintSample() {
  RunGuarded("OnPrintSample", [this] {
    if (!m_connected) return;
    actions::PrintSamplePage();
  });
}

// No test of the link: the button is disabled while disconnected, and
// without a link the library refuses the write.
void CZqRaveloDlg::OnTestCodePage() {
  RunGuarded("OnTestCodePage", [] { actions::SendCodePageTest(); });
}

// ---- Fixed commands ----------------------------------------------------------

void CZqRaveloDlg::OnOpenCashDrawer() {
  SendFixed(*this, "OnOpenCashDrawer", FixedCommand::kOpenCashDrawer);
}
void CZqRaveloDlg::OnPrintSelfTest() {
  SendFixed(*this, "OnPrintSelfTest", FixedCommand::kSelfTest);
}
void CZqRaveloDlg::OnOpenDoor() { SendFixed(*this, "OnOpenDoor", FixedCommand::kOpenDoor); }
void CZqRaveloDlg::OnCutPaper() { SendFixed(*this, "OnCutPaper", FixedCommand::kCut); }
void CZqRaveloDlg::OnFeedPaper() { SendFixed(*this, "OnFeedPaper", FixedCommand::kFeed); }

// Restart and factory reset: the printer goes away, so the tool drops the
// link (OnConnect disconnects while connected); the user connects again.
void CZqRaveloDlg::OnRestoreFactory() {
  RunGuarded("OnRestoreFactory", [this] {
    if (!m_connected) return;
    actions::SendFixedCommand(FixedCommand::kFactoryReset);
    OnConnect();
  });
}

void CZqRaveloDlg::OnRestartPrinter() {
  RunGuarded("OnRestartPrinter", [this] {
    if (!m_connected) return;
    actions::SendFixedCommand(FixedCommand::kRestart);
    OnConnect();
  });
}

// No test of the link, like the code-page test: the library answers -4.
void CZqRaveloDlg::OnSetCodePage() {
  RunGuarded("OnSetCodePage", [this] {
    actions::SendCodePageCommand(SelectedIndex(ctl::kCodePageList));
  });
}

// ---- Printer settings ---------------------------------------------------------

void CZqRaveloDlg::OnBlackMarkOn() {
  ApplySetting(*this, "OnBlackMarkOn", PrinterSetting::kBlackMarkOn);
}
void CZqRaveloDlg::OnBlackMarkOff() {
  ApplySetting(*this, "OnBlackMarkOff", PrinterSetting::kBlackMarkOff);
}
void CZqRaveloDlg::OnSetFullCut() { ApplySetting(*this, "OnSetFullCut", PrinterSetting::kFullCut); }
void CZqRaveloDlg::OnSetHalfCut() { ApplySetting(*this, "OnSetHalfCut", PrinterSetting::kHalfCut); }
void CZqRaveloDlg::OnSetPaper80() { ApplySetting(*this, "OnSetPaper80", PrinterSetting::kPaper80); }
void CZqRaveloDlg::OnSetPaper58() { ApplySetting(*this, "OnSetPaper58", PrinterSetting::kPaper58); }
void CZqRaveloDlg::OnSetBaud() {
  ApplySetting(*this, "OnSetBaud", PrinterSetting::kBaudRate, ctl::kSettingsBaudList);
}
void CZqRaveloDlg::OnSetDensity() {
  ApplySetting(*this, "OnSetDensity", PrinterSetting::kDensity, ctl::kDensityList);
}
void CZqRaveloDlg::OnLowSpeedOn() {
  ApplySetting(*this, "OnLowSpeedOn", PrinterSetting::kLowSpeedOn);
}
void CZqRaveloDlg::OnLowSpeedOff() {
  ApplySetting(*this, "OnLowSpeedOff", PrinterSetting::kLowSpeedOff);
}
void CZqRaveloDlg::OnExitChineseMode() {
  ApplySetting(*this, "OnExitChineseMode", PrinterSetting::kChineseOff);
}
void CZqRaveloDlg::OnEnterChineseMode() {
  ApplySetting(*this, "OnEnterChineseMode", PrinterSetting::kChineseOn);
}
void CZqRaveloDlg::OnEnterBig5Mode() {
  ApplySetting(*this, "OnEnterBig5Mode", PrinterSetting::kBig5On);
}
void CZqRaveloDlg::OnExitBig5Mode() {
  ApplySetting(*this, "OnExitBig5Mode", PrinterSetting::kBig5Off);
}
void CZqRaveloDlg::OnCutAfterReloadOn() {
  ApplySetting(*this, "OnCutAfterReloadOn", PrinterSetting::kCutAfterReloadOn);
}
void CZqRaveloDlg::OnCutAfterReloadOff() {
  ApplySetting(*this, "OnCutAfterReloadOff", PrinterSetting::kCutAfterReloadOff);
}

// ---- Command box and version query ----------------------------------------

void CZqRaveloDlg::OnSendCommand() {
  RunGuarded("OnSendCommand", [this] {
    if (!m_connected) return;
    actions::SendHexCommand(CommandTextBytes(CommandText()));
  });
}

// No test of the link: the button is disabled while disconnected, and
// without a link both reads fail, which leaves the label alone.
void CZqRaveloDlg::OnGetVersion() {
  RunGuarded("OnGetVersion", [this] {
    const std::optional<std::string> version = actions::QueryPrinterVersion();
    if (!version) return;
    SetCaption(ctl::kVersionLabel, PrinterBytesToText(*version));
  });
}

// ---- Pictures, labels and companion programs --------------------------------

void CZqRaveloDlg::OnPrintPicture() {
  RunGuarded("OnPrintPicture", [this] {
    if (!m_connected) return;
    const QString path = m_choosePicture ? m_choosePicture(this) : QString();
    if (path.isEmpty()) return;  // cancelled
    // The path as the file system spells it; nothing is sent around it.
    ZqprintRPicture(QFile::encodeName(path).constData());
  });
}

void CZqRaveloDlg::OnPrintLabel6040() {
  PrintLabelIfConnected(*this, "OnPrintLabel6040", actions::LabelSize::k60x40);
}

void CZqRaveloDlg::OnPrintLabel4030() {
  PrintLabelIfConnected(*this, "OnPrintLabel4030", actions::LabelSize::k40x30);
}

// The companion programs open the printer themselves: the link is dropped
// first. The program is started on its own, without a shell, and neither
// waited for nor checked: a missing program simply does not appear.
void CZqRaveloDlg::OnOpenHalvertTool() {
  RunGuarded("OnOpenHalvertTool", [this] {
    if (m_connected) OnConnect();
    QProcess::startDetached(QString::fromStdString(actions::RunFile(kHalvertProgram)), {});
  });
}

void CZqRaveloDlg::OnOpenDornexTool() {
  RunGuarded("OnOpenDornexTool", [this] {
    if (m_connected) OnConnect();
    QProcess::startDetached(QString::fromStdString(actions::RunFile(kDornexProgram)), {});
  });
}

}  // namespace zqravelo
