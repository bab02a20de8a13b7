#include "picture_chooser.h"

#include <QFileDialog>

namespace zqravelo {

QStringList PictureNameFilters() {
  // Shown exactly like this. Qt's file dialog matches the patterns without
  // regard to case, so "*.BMP" lists picture.bmp as well as PICTURE.BMP.
  return {QStringLiteral("bmp(*.BMP)"), QStringLiteral("JPG(*.JPG)"),
          QStringLiteral("PNG(*.PNG)")};
}

QString ChoosePictureFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QStringList filters = PictureNameFilters();
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace zqravelo
