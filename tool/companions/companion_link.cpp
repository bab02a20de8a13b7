#include "companions/companion_link.h"

#include <QComboBox>
#include <QMessageBox>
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

}  // namespace zqcompanion
