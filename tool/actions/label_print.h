#pragma once

#include <string_view>

namespace zqravelo::actions {

// The two label sizes and where their pictures live, relative to the
// dialog's current folder.
enum class LabelSize { k60x40, k40x30 };

std::string_view LabelPicturePath(LabelSize size);

// Prints one label: reset, right justification, the picture as a raster
// bit image, left justification again, feed to the next label. Every step
// runs whatever the one before returned, so a missing picture still feeds
// to the next label.
void PrintLabel(const char* picturePath);
void PrintLabel(LabelSize size);

}  // namespace zqravelo::actions
