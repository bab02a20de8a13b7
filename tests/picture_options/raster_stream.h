#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelcor::test {

// One raster bit image (GS v 0 m xL xH yL yH d...) read back from captured
// bytes.
struct RasterImage {
  int bytesPerRow = 0;
  int rows = 0;
  std::vector<std::uint8_t> dots;  // rows of bytesPerRow bytes, leftmost dot in bit 7

  bool Dark(int x, int y) const {
    return (dots[static_cast<std::size_t>(y) * bytesPerRow + x / 8] & (0x80 >> (x % 8))) != 0;
  }
  // The share of dark dots among the first `width` columns.
  double DarkShare(int width) const;
};

// Every raster bit image in the bytes, in order; nullopt when the bytes are
// anything else (another command, a cut-off image, trailing bytes).
std::optional<std::vector<RasterImage>> ReadRasterImages(const std::vector<std::uint8_t>& bytes);

}  // namespace pelcor::test
