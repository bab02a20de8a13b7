/*
 * Builds the link controls that a companion window embeds and turns status codes into text for it.
 * A click on the connect button either opens the link with the chosen list rows or closes it; both
 * paths end in SetConnected, which stores the state, changes the caption and signals the window. A
 * failed open shows a warning and leaves the state as it was. The group closes a link it still
 * holds when it is destroyed.
 */
#include "companions/companion_link.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "actions/printer_link.h"
#include "pelcor.h"
#include "template/dialog_font.h"
#include "texts/language_text.h"

namespace zqravelo::companions {

namespace {

// The companion programs show the Chinese column only.
QString Chinese(const LanguageText& text) { return text.In(false); }

void FillPortList(QComboBox* list) {
  // Rows keep the order of PortNames(), because OnConnect hands over the row number and not the
  // name; a sorted or filtered list would open another port. The speed list depends on its order
  // in the same way.
  for (const char* name : actions::PortNames()) list->addItem(QString::fromLatin1(name));
  list->setCurrentIndex(actions::kDefaultPortPosition);
}

void FillSpeedList(QComboBox* list) {
  for (const std::int32_t speed : actions::LineSpeeds()) list->addItem(QString::number(speed));
  list->setCurrentIndex(actions::kDefaultSpeedPosition);
}

// Shows the modal warning for a link that could not be opened.
void ShowConnectFailed(QWidget* parent, const QString& title, std::int32_t code) {
  QMessageBox::warning(parent, title,
                       QStringLiteral("连接失败,请检查打印机是否连接或端口是否正确。\n返回值: %1")
                           .arg(StatusCodeText(code)));
}

}  // namespace

QString StatusCodeText(std::int32_t code) {
  const char* meaning = "成功";
  // Zero and positive codes keep the success text, so 5 gives "5 (成功)"; a negative code without a
  // case gives the unknown-error text.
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

void ApplyDialogStyle(QWidget* window) { window->setFont(DialogFont()); }

QPushButton* NamedButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
  // press it.
  button->setAutoDefault(false);
  return button;
}

LinkGroup::LinkGroup(QString windowTitle, QWidget* parent)
    : QGroupBox(Chinese(kConnectGroupText), parent), windowTitle_(std::move(windowTitle)) {
  portList_ = new QComboBox(this);
  portList_->setObjectName(QStringLiteral("portList"));
  FillPortList(portList_);
  speedList_ = new QComboBox(this);
  speedList_->setObjectName(QStringLiteral("speedList"));
  FillSpeedList(speedList_);
  connectButton_ = NamedButton(kConnectText.chinese, "connectButton", this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(Chinese(kPortLabelText), this), 0, 0);
  layout->addWidget(portList_, 0, 1);
  layout->addWidget(new QLabel(Chinese(kBaudLabelText), this), 1, 0);
  layout->addWidget(speedList_, 1, 1);
  layout->addWidget(connectButton_, 2, 0, 1, 2);
  connect(connectButton_, &QPushButton::clicked, this, &LinkGroup::OnConnect);
}

// The program ends with its window: give the line back to the main tool.
LinkGroup::~LinkGroup() {
  // Closes directly instead of through SetConnected: as a child widget the group is destroyed
  // after the window's own members, so no signal should reach the window's slots now.
  if (connected_) ZqCloseDevice();
}

void LinkGroup::SetConnected(bool connected) {
  // Stored before the signal goes out, since a receiver may ask IsConnected() from its slot, as
  // DornexWindow does.
  connected_ = connected;
  connectButton_->setText(Chinese(connected ? kDisconnectText : kConnectText));
  emit ConnectedChanged(connected);
}

void LinkGroup::OnConnect() {
  if (connected_) {
    ZqCloseDevice();
    SetConnected(false);
    return;
  }
  const std::int32_t result =
      actions::OpenPrinterLink(portList_->currentIndex(), speedList_->currentIndex());
  // The button still offers to connect after a failure, so the next click tries again with
  // whatever the lists then show.
  if (result != ZQ_STATUS_OK) {
    ShowConnectFailed(this, windowTitle_, result);
    return;
  }
  SetConnected(true);
}

}  // namespace zqravelo::companions
