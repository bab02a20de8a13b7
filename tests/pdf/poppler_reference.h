#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pelcor::test {

// A page drawn by poppler's own pdftoppm, in grey, at a width in pixels
// (its height follows from the page's aspect).
struct GreyPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> levels;  // width * height, 0 black .. 255 white
};
std::optional<GreyPage> PdftoppmGrey(const std::filesystem::path& pdf, int pageNumber, int width);

// Packed dots (bit 7 leftmost, 1 = ink) made from the grey: dark[] per
// pixel, then white rows at top and bottom removed.
struct PackedDots {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;
};
PackedDots PackTrimmed(const std::vector<std::uint8_t>& dark, int width, int height);

// Dark where the level is below the threshold.
std::vector<std::uint8_t> Thresholded(const GreyPage& page, int threshold);

}  // namespace pelcor::test
