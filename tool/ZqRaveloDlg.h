#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

#include "picture_chooser.h"
#include "texts/language_text.h"

class QComboBox;
class QKeyEvent;

namespace zqravelo {

// The main dialog of ZqRavelo: the controls of dialog template 102 (see
// template/dialog_template.h), the connected, DIP-mode and language flags,
// and the click handler of every button.
//
// Handlers run on the dialog's thread and block it while they call the
// printer library. No exception leaves a handler.
class CZqRaveloDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CZqRaveloDlg(QWidget* parent = nullptr);
  ~CZqRaveloDlg() override;

  // ---- State -------------------------------------------------------------
  bool IsConnected() const { return m_connected; }
  bool IsDipMode() const { return m_dipMode; }
  bool IsEnglish() const { return m_english; }
  const QIcon& ProgramIcon() const { return m_icon; }

  // ---- Controls, for the handlers -----------------------------------------
  // The control with this id (its objectName is "ctl<id>"), or nullptr.
  QWidget* Control(int id) const;
  // The selected position of a drop-down list, -1 for none or no list.
  int SelectedIndex(int listId) const;
  // Sets the caption of a button, label or group box.
  void SetCaption(int id, const QString& text);
  // The whole text of the command box.
  QString CommandText() const;
  // A modal warning box titled with the program's name, in the current
  // interface language, with an OK button.
  void ShowWarning(const LanguageText& message);

  // Enables or disables the buttons that need an open link.
  void EnableLinkControls(bool enable);

  // Asks the user for the picture that "打印图片" prints: its full path, or
  // an empty string when the user cancels. The real open-file dialog unless
  // replaced (tests pick their picture without one).
  using PictureChooser = std::function<QString(QWidget* parent)>;
  void SetPictureChooser(PictureChooser chooser) { m_choosePicture = std::move(chooser); }

 public slots:
  // Each button's row in template/dialog_template.cpp names its handler.
  // Connection, status and language (ZqRaveloDlg_connection.cpp,
  // ZqRaveloDlg_language.cpp) and the printer type (ZqRaveloDlg.cpp).
  void OnConnect();
  void OnCheckStatus();
  void OnSwitchLanguage();
  void OnPrinterTypeChanged();

  // Printer commands, pictures and companion tools: ZqRaveloDlg_printer.cpp.
  void OnPrintSample();
  void OnTestCodePage();
  void OnOpenCashDrawer();
  void OnPrintSelfTest();
  void OnOpenDoor();
  void OnCutPaper();
  void OnRestoreFactory();
  void OnRestartPrinter();
  void OnFeedPaper();
  void OnBlackMarkOn();
  void OnBlackMarkOff();
  void OnSetFullCut();
  void OnSetHalfCut();
  void OnSetPaper80();
  void OnSetPaper58();
  void OnSetBaud();
  void OnSetDensity();
  void OnLowSpeedOn();
  void OnLowSpeedOff();
  void OnSetCodePage();
  void OnExitChineseMode();
  void OnEnterChineseMode();
  void OnEnterBig5Mode();
  void OnExitBig5Mode();
  void OnCutAfterReloadOn();
  void OnCutAfterReloadOff();
  void OnSendCommand();
  void OnGetVersion();
  void OnPrintPicture();
  void OnPrintLabel6040();
  void OnPrintLabel4030();
  void OnOpenHalvertTool();
  void OnOpenDornexTool();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void WireHandlers();
  void OnInitDialog();
  QComboBox* List(int id) const;
  void FillList(int id, std::span<const char* const> entries, int selected);
  void FillList(int id, const QStringList& entries, int selected);
  void Connect();
  void Disconnect();

  QIcon m_icon;
  bool m_connected = false;
  bool m_dipMode = false;
  bool m_english = false;
  PictureChooser m_choosePicture = ChoosePictureFile;

  QHash<int, QWidget*> controls_;
};

}  // namespace zqravelo
