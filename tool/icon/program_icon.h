#pragma once

#include <QIcon>
#include <QImage>
#include <span>

// The program's icon: a small receipt printer with a slip coming out of it,
// drawn with QPainter so that every size is sharp.
namespace zqravelo {

// The sizes the icon comes in, in pixels.
std::span<const int> ProgramIconSizes();

// One picture of the icon, size × size pixels, transparent around it.
QImage PaintProgramIcon(int size);

// All sizes in one icon (needs a running QGuiApplication).
QIcon ProgramIcon();

}  // namespace zqravelo
