#pragma once

#include <QDialog>

#include "companions/companion_link.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zqravelo::companions {

// Halvert: switches a printer's black-mark mode on or off and feeds to the
// next mark. COMMAND printers take the setting command ESC N 7; DIP printers
// get bank 0 bit 0 of their soft switches changed (read, change, write).
// Controls carry object names (portList, speedList, connectButton,
// printerTypeList, blackMarkOnButton, blackMarkOffButton, nextMarkButton,
// resultLabel) so that tests can find them.
class HalvertWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HalvertWindow(QWidget* parent = nullptr);

  bool IsConnected() const { return linkGroup_->IsConnected(); }

 private slots:
  void SetConnected(bool connected);
  void OnBlackMarkOn();
  void OnBlackMarkOff();
  void OnNextMark();

 private:
  void SetBlackMark(bool on);

  LinkGroup* linkGroup_ = nullptr;
  QComboBox* printerTypeList_ = nullptr;
  QPushButton* blackMarkOnButton_ = nullptr;
  QPushButton* blackMarkOffButton_ = nullptr;
  QPushButton* nextMarkButton_ = nullptr;
  QLabel* resultLabel_ = nullptr;
};

}  // namespace zqravelo::companions
