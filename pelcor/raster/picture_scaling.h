#pragma once

#include <cstdint>
#include <vector>

namespace pelcor::raster {

// A whole picture of 4-byte pixels in the decoders' order (blue, green,
// red, alpha: pixman's x8r8g8b8 on a little-endian machine), rows one after
// the other.
struct PixelGrid {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The grid scaled to width x height with pixman: area averaging when it
// shrinks, bilinear when it grows, edges extended rather than faded. Alpha
// is not looked at. Empty when pixman cannot do it (no memory).
PixelGrid ScalePixels(const PixelGrid& source, int width, int height);

}  // namespace pelcor::raster
