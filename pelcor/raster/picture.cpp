/*
 * Keeps a picture as one bit a dot in rows of whole bytes; reads beyond the edges give the outside
 * colour, while writes there throw.
 */
#include "raster/picture.h"

#include <stdexcept>

namespace pelcor::raster {

Picture::Picture(int width, int height, bool outsideDark) : outsideDark_(outsideDark) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
  if (width == 0 || height == 0) return;  // stays the empty picture
  width_ = width;
  height_ = height;
  bytesPerRow_ = (static_cast<std::size_t>(width) + 7) / 8;
  // All bits 0 means every dot starts light.
  bits_.assign(bytesPerRow_ * static_cast<std::size_t>(height), 0);
}

bool Picture::IsDark(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return outsideDark_;
  return (Row(y)[x / 8] & (0x80u >> (x % 8))) != 0;
}

void Picture::SetDark(int x, int y, bool dark) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("dot outside the picture");
  std::uint8_t& byte = Row(y)[x / 8];
  // The leftmost dot is the top bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
  const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
  byte = static_cast<std::uint8_t>(dark ? (byte | bit) : (byte & ~bit));
}

}  // namespace pelcor::raster
