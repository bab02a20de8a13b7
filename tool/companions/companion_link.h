#pragma once

#include <QGroupBox>
#include <QString>
#include <cstdint>

class QComboBox;
class QPushButton;
class QWidget;

// What both companion programs share: the link group with the port and
// speed lists of the main dialog (actions/printer_link.h), and the texts
// they show.
namespace zqravelo::companions {

// The library's status code with its meaning, e.g. "0 (成功)".
QString StatusCodeText(std::int32_t code);

// Makes a window look like the main dialog: its font, not resizable beyond
// what its layout needs.
void ApplyDialogStyle(QWidget* window);

// A push button with a caption (UTF-8) and an object name for tests; never a
// default button, as in the main dialog.
QPushButton* NamedButton(const char* caption, const char* name, QWidget* parent);

// The "连接打印机" group that both programs open with: the port and speed
// lists and the connect button, which opens the link or closes it again.
// Its controls are named portList, speedList and connectButton. The link
// is given back when the group goes away with its window.
class LinkGroup : public QGroupBox {
  Q_OBJECT

 public:
  // `windowTitle` titles the message box of a failed connect.
  LinkGroup(QString windowTitle, QWidget* parent);
  ~LinkGroup() override;

  bool IsConnected() const { return connected_; }

 signals:
  void ConnectedChanged(bool connected);

 private slots:
  void OnConnect();

 private:
  void SetConnected(bool connected);

  QString windowTitle_;
  QComboBox* portList_ = nullptr;
  QComboBox* speedList_ = nullptr;
  QPushButton* connectButton_ = nullptr;
  bool connected_ = false;
};

}  // namespace zqravelo::companions
