#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace pelcor::raster {

// What one pixel of a grid holds.
enum class GridFormat {
  Colour,  // 4 bytes: blue, green, red, alpha (pixman's x8r8g8b8 on a little-endian machine)
  Grey,    // 1 byte: the grey level, 0 black .. 255 white
};

// A whole picture held for scaling, rows one after the other. The bytes are
// not cleared when it is made: the caller fills every row.
class PixelGrid {
 public:
  PixelGrid(GridFormat format, int width, int height);

  GridFormat Format() const { return format_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes from one row's start to the next: a multiple of 4, as pixman
  // wants.
  std::size_t Stride() const { return stride_; }
  std::uint8_t* Row(int y) { return bytes_.get() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* Row(int y) const { return bytes_.get() + static_cast<std::size_t>(y) * stride_; }

 private:
  GridFormat format_;
  int width_;
  int height_;
  std::size_t stride_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// The grid scaled to width x height with pixman, in the same format: area
// averaging when it shrinks, bilinear when it grows, edges extended rather
// than faded. Alpha is not looked at. Nullopt when pixman cannot do it.
std::optional<PixelGrid> ScalePixels(const PixelGrid& source, int width, int height);

}  // namespace pelcor::raster
