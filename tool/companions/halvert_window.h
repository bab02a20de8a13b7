#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace zqcompanion {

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
  ~HalvertWindow() override;

  bool IsConnected() const { return connected_; }

 private slots:
  void OnConnect();
  void OnBlackMarkOn();
  void OnBlackMarkOff();
  void OnNextMark();

 private:
  void SetConnected(bool connected);
  void SetBlackMark(bool on);

  QComboBox* portList_ = nullptr;
  QComboBox* speedList_ = nullptr;
  QPushButton* connectButton_ = nullptr;
  QComboBox* printerTypeList_ = nullptr;
  QPushButton* blackMarkOnButton_ = nullptr;
  QPushButton* blackMarkOffButton_ = nullptr;
  QPushButton* nextMarkButton_ = nullptr;
  QLabel* resultLabel_ = nullptr;
  bool connected_ = false;
};

}  // namespace zqcompanion
