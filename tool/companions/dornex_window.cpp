#include "companions/dornex_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "companions/companion_link.h"
#include "pelcor.h"

namespace zqcompanion {

namespace {

const QString kTitle = QStringLiteral("位图下载工具 Dornex");

QPushButton* NamedButton(const char* caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

DornexWindow::DornexWindow(QWidget* parent) : QDialog(parent) {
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

  auto* pictureGroup = new QGroupBox(QStringLiteral("下载NV位图"), this);
  chooseButton_ = NamedButton("选择图片", "chooseButton", pictureGroup);
  pathLabel_ = new QLabel(QStringLiteral("未选择图片"), pictureGroup);
  pathLabel_->setObjectName(QStringLiteral("pathLabel"));
  pathLabel_->setMinimumWidth(220);
  pathLabel_->setWordWrap(true);
  storeButton_ = NamedButton("下载到打印机", "storeButton", pictureGroup);
  resultLabel_ = new QLabel(pictureGroup);
  resultLabel_->setObjectName(QStringLiteral("resultLabel"));
  auto* pictureLayout = new QGridLayout(pictureGroup);
  pictureLayout->addWidget(chooseButton_, 0, 0);
  pictureLayout->addWidget(pathLabel_, 0, 1);
  pictureLayout->addWidget(storeButton_, 1, 0);
  pictureLayout->addWidget(resultLabel_, 1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(linkGroup);
  layout->addWidget(pictureGroup);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(connectButton_, &QPushButton::clicked, this, &DornexWindow::OnConnect);
  connect(chooseButton_, &QPushButton::clicked, this, &DornexWindow::OnChoosePicture);
  connect(storeButton_, &QPushButton::clicked, this, &DornexWindow::OnStorePicture);
  SetConnected(false);
}

// The program ends with its window: give the line back to the main tool.
DornexWindow::~DornexWindow() {
  if (connected_) ZqCloseDevice();
}

void DornexWindow::SetConnected(bool connected) {
  connected_ = connected;
  connectButton_->setText(QString::fromUtf8(connected ? kDisconnectCaption : kConnectCaption));
  UpdateStoreButton();
}

void DornexWindow::UpdateStoreButton() { storeButton_->setEnabled(connected_ && !picturePath_.isEmpty()); }

void DornexWindow::OnConnect() {
  if (connected_) {
    ZqCloseDevice();
    SetConnected(false);
    return;
  }
  const std::int32_t result = OpenLink(portList_->currentIndex(), speedList_->currentIndex());
  if (result != ZQ_STATUS_OK) {
    ShowConnectFailed(this, kTitle, result);
    return;
  }
  SetConnected(true);
}

void DornexWindow::OnChoosePicture() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("选择图片"), QString(),
      QStringLiteral("图片 (*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG *.png *.PNG *.gif *.GIF);;"
                     "BMP (*.bmp *.BMP);;JPG (*.jpg *.JPG *.jpeg *.JPEG);;PNG (*.png *.PNG);;"
                     "GIF (*.gif *.GIF)"),
      nullptr, QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return;  // cancelled: keep the earlier choice
  picturePath_ = chosen;
  pathLabel_->setText(QFileInfo(chosen).fileName());
  pathLabel_->setToolTip(chosen);
  resultLabel_->clear();
  UpdateStoreButton();
}

void DornexWindow::OnStorePicture() {
  if (!connected_ || picturePath_.isEmpty()) return;
  // The library takes the path as the file system spells it.
  const QByteArray path = QFile::encodeName(picturePath_);
  const std::int32_t result = ZqDefineNVPicture(path.constData());
  resultLabel_->setText(QStringLiteral("结果: %1").arg(StatusCodeText(result)));
}

}  // namespace zqcompanion
