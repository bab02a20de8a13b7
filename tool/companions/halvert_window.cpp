/*
 * Builds a small dialog around a connection box and turns three buttons into printer actions:
 * black mark on, black mark off and feed to the next mark. The connection box's signal drives
 * SetConnected, which enables or disables the buttons. Both mark buttons meet in SetBlackMark,
 * which picks the route by printer type, and each action carried out shows its outcome in
 * resultLabel_.
 */
#include "companions/halvert_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "actions/printer_settings.h"
#include "companions/companion_link.h"
#include "pelcor.h"

namespace zqravelo::companions {

namespace {

using actions::PrinterSetting;
using actions::SettingOutcome;

const QString kTitle = QStringLiteral("黑标设置工具 Halvert");

}  // namespace

HalvertWindow::HalvertWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kTitle);
  ApplyDialogStyle(this);

  linkGroup_ = new LinkGroup(kTitle, this);

  auto* markGroup = new QGroupBox(QStringLiteral("黑标设置"), this);
  printerTypeList_ = new QComboBox(markGroup);
  printerTypeList_->setObjectName(QStringLiteral("printerTypeList"));
  // The first item added to an empty combo box becomes the current one, so the window opens on
  // COMMAND.
  printerTypeList_->addItem(QStringLiteral("COMMAND"));
  printerTypeList_->addItem(QStringLiteral("DIP"));
  blackMarkOnButton_ = NamedButton("开启黑标", "blackMarkOnButton", markGroup);
  blackMarkOffButton_ = NamedButton("关闭黑标", "blackMarkOffButton", markGroup);
  nextMarkButton_ = NamedButton("走到下一黑标", "nextMarkButton", markGroup);
  resultLabel_ = new QLabel(markGroup);
  resultLabel_->setObjectName(QStringLiteral("resultLabel"));
  resultLabel_->setWordWrap(true);
  auto* markLayout = new QGridLayout(markGroup);
  markLayout->addWidget(new QLabel(QStringLiteral("打印机类型:"), markGroup), 0, 0);
  markLayout->addWidget(printerTypeList_, 0, 1);
  markLayout->addWidget(blackMarkOnButton_, 1, 0);
  markLayout->addWidget(blackMarkOffButton_, 1, 1);
  markLayout->addWidget(nextMarkButton_, 2, 0, 1, 2);
  markLayout->addWidget(resultLabel_, 3, 0, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(linkGroup_);
  layout->addWidget(markGroup);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(linkGroup_, &LinkGroup::ConnectedChanged, this, &HalvertWindow::SetConnected);
  connect(blackMarkOnButton_, &QPushButton::clicked, this, &HalvertWindow::OnBlackMarkOn);
  connect(blackMarkOffButton_, &QPushButton::clicked, this, &HalvertWindow::OnBlackMarkOff);
  connect(nextMarkButton_, &QPushButton::clicked, this, &HalvertWindow::OnNextMark);
  // Qt buttons start out enabled, so the unconnected state is set here without waiting for a
  // signal. This must come after the buttons and resultLabel_ are made, because SetConnected uses
  // them.
  SetConnected(false);
}

void HalvertWindow::SetConnected(bool connected) {
  for (QPushButton* button : {blackMarkOnButton_, blackMarkOffButton_, nextMarkButton_}) {
    button->setEnabled(connected);
  }
  // Losing the link also removes the last result; gaining one leaves the text alone.
  if (!connected) resultLabel_->clear();
}

void HalvertWindow::SetBlackMark(bool on) {
  // Disabled buttons already keep clicks out; this also covers a call that comes another way, and
  // leaves the label as it was.
  if (!IsConnected()) return;
  const PrinterSetting setting = on ? PrinterSetting::kBlackMarkOn : PrinterSetting::kBlackMarkOff;
  const QString what = on ? QStringLiteral("开启黑标") : QStringLiteral("关闭黑标");
  // Only the exact text DIP takes the soft-switch route, so renaming that list entry would send
  // DIP printers the setting command instead.
  if (printerTypeList_->currentText() != QLatin1String("DIP")) {
    // COMMAND printers: one setting command, its result shown as it is.
    const std::int32_t result =
        actions::WriteBlock(actions::CommandSettingBytes(setting, -1));
    resultLabel_->setText(QStringLiteral("%1: %2").arg(what, StatusCodeText(result)));
    return;
  }
  const auto outcome = actions::ChangeDipBank(actions::DipChangeFor(setting, -1));
  if (outcome == SettingOutcome::kBankNotRead) {
    const std::string_view warning = actions::kBankNotReadMessageChinese;
    // A string_view need not end in a null byte, so its length is passed along.
    resultLabel_->setText(QString::fromUtf8(warning.data(), static_cast<qsizetype>(warning.size())));
    return;
  }
  resultLabel_->setText(QStringLiteral("%1: 已写入, 重启打印机后生效").arg(what));
}

void HalvertWindow::OnBlackMarkOn() { SetBlackMark(true); }
void HalvertWindow::OnBlackMarkOff() { SetBlackMark(false); }

void HalvertWindow::OnNextMark() {
  if (!IsConnected()) return;
  resultLabel_->setText(QStringLiteral("走到下一黑标: %1").arg(StatusCodeText(ZqNextPage())));
}

}  // namespace zqravelo::companions
