#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units, the way the original platform measures dialogs: one
// horizontal unit is a quarter of the dialog font's average character width,
// one vertical unit an eighth of its height. Sizes follow the font, so the
// layout keeps its proportions on every screen and with every font.
namespace zqravelo {

// A place in dialog units.
struct DialogRect {
  int x;
  int y;
  int width;
  int height;
};

struct DialogBaseUnits {
  int averageCharWidth = 0;  // pixels
  int charHeight = 0;        // pixels
};

// The base units of a font: the width of "A".."Z""a".."z" divided by 52,
// rounded, and the font's height.
DialogBaseUnits MeasureBaseUnits(const QFont& font);

int HorizontalUnitsToPixels(int units, const DialogBaseUnits& base);
int VerticalUnitsToPixels(int units, const DialogBaseUnits& base);
QRect DialogUnitsToPixels(const DialogRect& area, const DialogBaseUnits& base);
QSize DialogUnitsToPixels(int width, int height, const DialogBaseUnits& base);

}  // namespace zqravelo
