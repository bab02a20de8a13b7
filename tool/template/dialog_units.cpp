/*
 * Converts layouts given in dialog units to pixels for one font. MeasureBaseUnits reduces the font
 * to two pixel sizes, and the other functions scale by them: horizontal values by the width over
 * 4, vertical ones by the height over 8.
 */
#include "template/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace zqravelo {

namespace {

// units * base / divisor, rounded half away from zero, as the platform's
// MulDiv does when it scales dialog units.
int ScaleRounded(int units, int base, int divisor) {
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  // With base 7 and divisor 4, 6 units give 42, and (42 + 2) / 4 is 11 for 10.5. Integer division
  // truncates toward zero, so a negative product needs the half subtracted to reach -11.
  const long long rounded = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  return static_cast<int>(rounded);
}

}  // namespace

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int width = metrics.horizontalAdvance(alphabet);
  return DialogBaseUnits{(width + 26) / 52, metrics.height()};
}

int HorizontalUnitsToPixels(int units, const DialogBaseUnits& base) {
  return ScaleRounded(units, base.averageCharWidth, 4);
}

int VerticalUnitsToPixels(int units, const DialogBaseUnits& base) {
  return ScaleRounded(units, base.charHeight, 8);
}

QRect DialogUnitsToPixels(const DialogRect& area, const DialogBaseUnits& base) {
  return QRect(HorizontalUnitsToPixels(area.x, base), VerticalUnitsToPixels(area.y, base),
               HorizontalUnitsToPixels(area.width, base), VerticalUnitsToPixels(area.height, base));
}

QSize DialogUnitsToPixels(int width, int height, const DialogBaseUnits& base) {
  return QSize(HorizontalUnitsToPixels(width, base), VerticalUnitsToPixels(height, base));
}

}  // namespace zqravelo
