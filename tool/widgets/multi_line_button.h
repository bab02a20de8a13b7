#pragma once

#include <QFontMetrics>
#include <QPushButton>
#include <QString>

namespace zqravelo {

// Where a caption that does not fit on one line of `width` pixels breaks
// onto a second: at a space if both lines then fit, else where letters meet
// digits or Chinese meets Latin ("PRINTLABEL" / "60*40"), else at the most
// even split. Returns the caption unchanged when it fits, otherwise with one
// line feed.
QString BreakCaption(const QString& caption, const QFontMetrics& metrics, int width);

// A push button whose caption wraps onto two lines when it does not fit on
// one (QPushButton never wraps). text() keeps the caption unchanged.
class MultiLineButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zqravelo
