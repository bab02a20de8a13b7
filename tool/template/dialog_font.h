#pragma once

#include <QFont>

namespace zqravelo {

// The font of every window of the tool, standing in for the shell dialog
// font at 9 points: one that shows Chinese, with fallbacks. The main
// dialog's units are measured in it (template/dialog_units.h).
QFont DialogFont();

}  // namespace zqravelo
