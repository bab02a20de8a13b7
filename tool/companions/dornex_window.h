#pragma once

#include <QDialog>

#include "companions/companion_link.h"
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace zqravelo::companions {

// Dornex: stores a picture file (BMP, JPEG, PNG or GIF) in the printer as its
// NV bit image and shows the library's result code. Controls carry object
// names (portList, speedList, connectButton, chooseButton, pathLabel,
// storeButton, resultLabel) so that tests can find them.
class DornexWindow : public QDialog {
  Q_OBJECT

 public:
  explicit DornexWindow(QWidget* parent = nullptr);

  bool IsConnected() const { return linkGroup_->IsConnected(); }
  const QString& PicturePath() const { return picturePath_; }

 private slots:
  void SetConnected(bool connected);
  void OnChoosePicture();
  void OnStorePicture();

 private:
  void UpdateStoreButton();

  LinkGroup* linkGroup_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QPushButton* storeButton_ = nullptr;
  QLabel* resultLabel_ = nullptr;
  QString picturePath_;
};

}  // namespace zqravelo::companions
