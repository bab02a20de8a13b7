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

namespace zqcompanion {

namespace {

using ravelo::actions::PrinterSetting;
using ravelo::actions::SettingOutcome;

const QString kTitle = QStringLiteral("黑标设置工具 Halvert");

QPushButton* NamedButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

HalvertWindow::HalvertWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kTitle);
  ApplyDialogStyle(this);

  auto* linkGroup = new QGroupBox(QStringLiteral("连接打印机"), this);
  portList_ = new QComboBox(linkGroup);
  portList_->setObjectName(QStringLiteral("portList"));
  FillPortList(portList_);
  speedList_ = new QComboBox(linkGroup);
  speedList_->setObjectName(QStringLiteral("speedList"));
  FillSpeedList(speedList_);
  connectButton_ = NamedButton(kConnectCaption, "connectButton", linkGroup);
  auto* linkLayout = new QGridLayout(linkGroup);
  linkLayout->addWidget(new QLabel(QStringLiteral("端口:"), linkGroup), 0, 0);
  linkLayout->addWidget(portList_, 0, 1);
  linkLayout->addWidget(new QLabel(QStringLiteral("波特率:"), linkGroup), 1, 0);
  linkLayout->addWidget(speedList_, 1, 1);
  linkLayout->addWidget(connectButton_, 2, 0, 1, 2);

  auto* markGroup = new QGroupBox(QStringLiteral("黑标设置"), this);
  printerTypeList_ = new QComboBox(markGroup);
  printerTypeList_->setObjectName(QStringLiteral("printerTypeList"));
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
  layout->addWidget(linkGroup);
  layout->addWidget(markGroup);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(connectButton_, &QPushButton::clicked, this, &HalvertWindow::OnConnect);
  connect(blackMarkOnButton_, &QPushButton::clicked, this, &HalvertWindow::OnBlackMarkOn);
  connect(blackMarkOffButton_, &QPushButton::clicked, this, &HalvertWindow::OnBlackMarkOff);
  connect(nextMarkButton_, &QPushButton::clicked, this, &HalvertWindow::OnNextMark);
  SetConnected(false);
}

// The program ends with its window: give the line back to the main tool.
HalvertWindow::~HalvertWindow() {
  if (connected_) ZqCloseDevice();
}

void HalvertWindow::SetConnected(bool connected) {
  connected_ = connected;
  connectButton_->setText(QString::fromUtf8(connected ? kDisconnectCaption : kConnectCaption));
  for (QPushButton* button : {blackMarkOnButton_, blackMarkOffButton_, nextMarkButton_}) {
    button->setEnabled(connected);
  }
}

void HalvertWindow::OnConnect() {
  if (connected_) {
    ZqCloseDevice();
    SetConnected(false);
    resultLabel_->clear();
    return;
  }
  const std::int32_t result = OpenLink(portList_->currentIndex(), speedList_->currentIndex());
  if (result != ZQ_STATUS_OK) {
    ShowConnectFailed(this, kTitle, result);
    return;
  }
  SetConnected(true);
}

void HalvertWindow::SetBlackMark(bool on) {
  if (!connected_) return;
  const PrinterSetting setting = on ? PrinterSetting::kBlackMarkOn : PrinterSetting::kBlackMarkOff;
  const QString what = on ? QStringLiteral("开启黑标") : QStringLiteral("关闭黑标");
  if (printerTypeList_->currentText() != QLatin1String("DIP")) {
    // COMMAND printers: one setting command, its result shown as it is.
    const std::int32_t result =
        ravelo::actions::WriteBlock(ravelo::actions::CommandSettingBytes(setting, -1));
    resultLabel_->setText(QStringLiteral("%1: %2").arg(what, StatusCodeText(result)));
    return;
  }
  const auto outcome = ravelo::actions::ChangeDipBank(ravelo::actions::DipChangeFor(setting, -1));
  if (outcome == SettingOutcome::kBankNotRead) {
    const std::string_view warning = ravelo::actions::kBankNotReadMessageChinese;
    resultLabel_->setText(QString::fromUtf8(warning.data(), static_cast<qsizetype>(warning.size())));
    return;
  }
  resultLabel_->setText(QStringLiteral("%1: 已写入, 重启打印机后生效").arg(what));
}

void HalvertWindow::OnBlackMarkOn() { SetBlackMark(true); }
void HalvertWindow::OnBlackMarkOff() { SetBlackMark(false); }

void HalvertWindow::OnNextMark() {
  if (!connected_) return;
  resultLabel_->setText(QStringLiteral("走到下一黑标: %1").arg(StatusCodeText(ZqNextPage())));
}

}  // namespace zqcompanion
