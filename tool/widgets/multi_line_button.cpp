#include "widgets/multi_line_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextOption>

namespace zqravelo {

void MultiLineButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();  // the frame and focus from the style, the caption from below
  painter.drawControl(QStyle::CE_PushButton, option);

  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  QTextOption layout(Qt::AlignCenter);
  // Words first; a single word wider than the button (an English caption
  // such as "CLOSEBLACKLABEL") is broken where it must be.
  layout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.setPen(palette().color(group, QPalette::ButtonText));
  painter.drawText(QRectF(contents), caption, layout);
}

}  // namespace zqravelo
