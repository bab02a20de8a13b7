// Build step: writes the program icon as PNG files, one per size, for the
// desktop entry's icon theme folders: <folder>/ZqRavelo-<size>.png.
#include <QImage>
#include <QString>
#include <cstdio>

#include "icon/program_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (const int size : zqravelo::ProgramIconSizes()) {
    const QString path = QStringLiteral("%1/ZqRavelo-%2.png").arg(folder).arg(size);
    if (!zqravelo::PaintProgramIcon(size).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
