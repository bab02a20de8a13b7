/*
 * Lets the user pick a picture file and hands its path to the library, which stores it in the
 * printer. The store button is enabled only while the link is open and a path is chosen, so a
 * change of either one leads to UpdateStoreButton. The link itself belongs to the embedded
 * LinkGroup, and this window keeps no copy of its state. Choosing a file only records the path;
 * the library gets it when the store button is clicked.
 */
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

namespace zqravelo::companions {

namespace {

const QString kTitle = QStringLiteral("位图下载工具 Dornex");

}  // namespace

DornexWindow::DornexWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kTitle);
  ApplyDialogStyle(this);

  linkGroup_ = new LinkGroup(kTitle, this);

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
  layout->addWidget(linkGroup_);
  layout->addWidget(pictureGroup);
  // The dialog is held at its layout's size hint, so it follows the labels when their texts change
  // and cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(linkGroup_, &LinkGroup::ConnectedChanged, this, &DornexWindow::SetConnected);
  connect(chooseButton_, &QPushButton::clicked, this, &DornexWindow::OnChoosePicture);
  connect(storeButton_, &QPushButton::clicked, this, &DornexWindow::OnStorePicture);
  // No signal has been emitted yet, so the first button state is set here: disabled, as there is
  // neither link nor picture.
  SetConnected(false);
}

// The argument can be ignored because LinkGroup updates its state before it signals.
void DornexWindow::SetConnected(bool /*connected*/) { UpdateStoreButton(); }

void DornexWindow::UpdateStoreButton() { storeButton_->setEnabled(IsConnected() && !picturePath_.isEmpty()); }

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
  // The shown result belongs to the previous store, not to the file just chosen.
  resultLabel_->clear();
  UpdateStoreButton();
}

void DornexWindow::OnStorePicture() {
  if (!IsConnected() || picturePath_.isEmpty()) return;
  // The library takes the path as the file system spells it.
  const QByteArray path = QFile::encodeName(picturePath_);
  // The call runs inside the slot, so the window handles no events until it returns; path owns the
  // bytes for that whole time.
  const std::int32_t result = ZqDefineNVPicture(path.constData());
  resultLabel_->setText(QStringLiteral("结果: %1").arg(StatusCodeText(result)));
}

}  // namespace zqravelo::companions
