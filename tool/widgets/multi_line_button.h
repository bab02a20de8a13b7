#pragma once

#include <QPushButton>

namespace zqravelo {

// A push button whose caption wraps onto more lines when it does not fit on
// one (QPushButton never wraps). text() keeps the caption unchanged.
class MultiLineButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zqravelo
