/*
 * Builds the font from an ordered family list: Qt falls back to a later family when an earlier one
 * is missing or lacks a character.
 */
#include "template/dialog_font.h"

#include <QString>
#include <QStringList>

namespace zqravelo {

QFont DialogFont() {
  QFont font;
  font.setFamilies(QStringList{QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Droid Sans Fallback"),
                               QStringLiteral("AR PL UMing CN"), QStringLiteral("DejaVu Sans")});
  font.setPointSize(9);
  return font;
}

}  // namespace zqravelo
