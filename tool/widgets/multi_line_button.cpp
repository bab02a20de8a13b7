#include "widgets/multi_line_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <cstdlib>
#include <tuple>

namespace zqravelo {

namespace {

enum class CharClass { Space, Digit, Latin, Wide, Other };

CharClass ClassOf(QChar ch) {
  if (ch.isSpace()) return CharClass::Space;
  if (ch.isDigit()) return CharClass::Digit;
  if (ch.isLetter()) return ch.unicode() < 0x2E80 ? CharClass::Latin : CharClass::Wide;
  return CharClass::Other;
}

// Lower is better: a space, then a change of kind of character, then any.
int BreakRank(const QString& caption, qsizetype at) {
  const CharClass before = ClassOf(caption[at - 1]);
  const CharClass after = ClassOf(caption[at]);
  if (before == CharClass::Space || after == CharClass::Space) return 0;
  if (before == CharClass::Other || after == CharClass::Other) return 2;  // keep "60*40" whole
  return before != after ? 1 : 2;
}

}  // namespace

QString BreakCaption(const QString& caption, const QFontMetrics& metrics, int width) {
  if (caption.size() < 2 || metrics.horizontalAdvance(caption) <= width) return caption;
  // Best first: both lines fit, the better place to break, the more even split.
  using Choice = std::tuple<bool, int, int>;
  qsizetype bestAt = -1;
  Choice best{};
  for (qsizetype at = 1; at < caption.size(); ++at) {
    if (caption[at].isLowSurrogate()) continue;  // never inside a character
    const int left = metrics.horizontalAdvance(caption.left(at).trimmed());
    const int right = metrics.horizontalAdvance(caption.mid(at).trimmed());
    const bool fits = left <= width && right <= width;
    const Choice choice{!fits, BreakRank(caption, at), std::abs(left - right)};
    if (bestAt < 0 || choice < best) {
      bestAt = at;
      best = choice;
    }
  }
  return caption.left(bestAt).trimmed() + QLatin1Char('\n') + caption.mid(bestAt).trimmed();
}

void MultiLineButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();  // the frame and focus from the style, the caption from below
  painter.drawControl(QStyle::CE_PushButton, option);

  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  painter.setPen(palette().color(group, QPalette::ButtonText));
  painter.drawText(contents, Qt::AlignCenter,
                   BreakCaption(caption, fontMetrics(), contents.width()));
}

}  // namespace zqravelo
