#include "companions/companion_link.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <array>

#include "pelcor.h"
#include "template/dialog_units.h"

namespace zqcompanion {

namespace {

constexpr std::array<std::int32_t, 7> kSpeeds = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kDefaultSpeedIndex = 4;  // 38400
constexpr std::int32_t kFlowControlDsrDtr = 1;

}  // namespace

void FillPortList(QComboBox* list) {
  list->clear();
  list->addItem(QStringLiteral("USB"));
  for (int com = 1; com <= 10; ++com) list->addItem(QStringLiteral("COM%1").arg(com));
  list->addItem(QStringLiteral("LPT1"));
  list->addItem(QStringLiteral("LPT2"));
  list->setCurrentIndex(0);
}

void FillSpeedList(QComboBox* list) {
  list->clear();
  for (std::int32_t speed : kSpeeds) list->addItem(QString::number(speed));
  list->setCurrentIndex(kDefaultSpeedIndex);
}

std::int32_t OpenLink(int portIndex, int speedIndex) {
  if (portIndex < 0 || speedIndex < 0 || speedIndex >= static_cast<int>(kSpeeds.size())) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  try {
    return ZqOpenDevice(portIndex, kSpeeds[static_cast<std::size_t>(speedIndex)], kFlowControlDsrDtr);
  } catch (...) {
    // The system refused the line a thread or an event: a failed connect.
    return ZQ_STATUS_LINK_FAILED;
  }
}

QString StatusCodeText(std::int32_t code) {
  const char* meaning = "成功";
  if (code < 0) {
    switch (code) {
      case ZQ_STATUS_LINK_FAILED: meaning = "通讯失败"; break;
      case ZQ_STATUS_INVALID_ARGUMENT: meaning = "参数无效或文件无法读取"; break;
      case ZQ_STATUS_NO_LINK: meaning = "未连接打印机"; break;
      case ZQ_STATUS_NOT_DONE: meaning = "打印机未完成命令"; break;
      default: meaning = "未知错误"; break;
    }
  }
  return QStringLiteral("%1 (%2)").arg(code).arg(QString::fromUtf8(meaning));
}

void ShowConnectFailed(QWidget* parent, const QString& title, std::int32_t code) {
  QMessageBox::warning(parent, title,
                       QStringLiteral("连接失败,请检查打印机是否连接或端口是否正确。\n返回值: %1")
                           .arg(StatusCodeText(code)));
}

void ApplyDialogStyle(QWidget* window) { window->setFont(zqravelo::DialogFont()); }

QPushButton* NamedButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

LinkGroup::LinkGroup(QString windowTitle, QWidget* parent)
    : QGroupBox(QStringLiteral("连接打印机"), parent), windowTitle_(std::move(windowTitle)) {
  portList_ = new QComboBox(this);
  portList_->setObjectName(QStringLiteral("portList"));
  FillPortList(portList_);
  speedList_ = new QComboBox(this);
  speedList_->setObjectName(QStringLiteral("speedList"));
  FillSpeedList(speedList_);
  connectButton_ = NamedButton(kConnectCaption, "connectButton", this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("端口:"), this), 0, 0);
  layout->addWidget(portList_, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("波特率:"), this), 1, 0);
  layout->addWidget(speedList_, 1, 1);
  layout->addWidget(connectButton_, 2, 0, 1, 2);
  connect(connectButton_, &QPushButton::clicked, this, &LinkGroup::OnConnect);
}

// The program ends with its window: give the line back to the main tool.
LinkGroup::~LinkGroup() {
  if (connected_) ZqCloseDevice();
}

void LinkGroup::SetConnected(bool connected) {
  connected_ = connected;
  connectButton_->setText(QString::fromUtf8(connected ? kDisconnectCaption : kConnectCaption));
  emit ConnectedChanged(connected);
}

void LinkGroup::OnConnect() {
  if (connected_) {
    ZqCloseDevice();
    SetConnected(false);
    return;
  }
  const std::int32_t result = OpenLink(portList_->currentIndex(), speedList_->currentIndex());
  if (result != ZQ_STATUS_OK) {
    ShowConnectFailed(this, windowTitle_, result);
    return;
  }
  SetConnected(true);
}

}  // namespace zqcompanion
