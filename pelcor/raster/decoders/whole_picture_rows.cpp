/*
 * Lets pixels that arrive in any order be read row by row. The first Next sizes the buffer, then
 * passes this object to DecodeAll as the sink for Put and Fill; each successful Next copies out
 * one row, top down.
 */
#include "raster/decoders/whole_picture_rows.h"

#include <cstring>
#include <new>

namespace pelcor::raster {

std::uint8_t* WholePictureRows::Pixel(int x, int y) {
  return pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
}

void WholePictureRows::Put(int y, int firstX, int step, const std::uint8_t* bgra, int count) {
  if (y < 0 || y >= height_ || firstX < 0 || step < 1) return;
  for (int i = 0; i < count; ++i) {
    // Worked out in 64 bits, since i * step can exceed an int.
    const long long x = firstX + static_cast<long long>(i) * step;
    // x only grows, so the rest of the run lies outside too.
    if (x >= width_) return;
    std::memcpy(Pixel(static_cast<int>(x), y), bgra + static_cast<std::size_t>(i) * 4, 4);
  }
}

void WholePictureRows::Fill(int y, Colour colour) {
  if (y < 0 || y >= height_) return;
  const std::uint8_t pixel[4] = {colour.blue, colour.green, colour.red, colour.alpha};
  for (int x = 0; x < width_; ++x) std::memcpy(Pixel(x, y), pixel, 4);
}

bool WholePictureRows::Next(RowDecoder& decoder, std::uint8_t* bgra) {
  if (failed_ || (decoded_ && nextRow_ >= height_)) return false;
  if (!decoded_) {
    decoded_ = true;
    width_ = decoder.Width();
    height_ = decoder.Height();
    try {
      pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    } catch (const std::bad_alloc&) {
      // Stays set, so later calls fail at once instead of decoding again.
      failed_ = true;
      return false;
    }
    failed_ = !decoder.DecodeAll(*this);
    if (failed_) return false;
  }
  std::memcpy(bgra, Pixel(0, nextRow_), static_cast<std::size_t>(width_) * 4);
  ++nextRow_;
  return true;
}

}  // namespace pelcor::raster
