#pragma once

#include <QPlainTextEdit>

namespace zqravelo {

// The multi-line command box: letters typed, pasted or dropped into it
// appear in upper case; Enter starts a new line; Tab moves on to the next
// control as everywhere else in the dialog.
class UpperCaseEdit : public QPlainTextEdit {
 public:
  explicit UpperCaseEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace zqravelo
