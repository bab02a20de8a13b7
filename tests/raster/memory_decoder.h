#pragma once
// A decoder over pixels held in memory: lets the conversion be tested on
// exact colours, broken files and recorded backgrounds without any file.

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "raster/row_decoder.h"

namespace pelcor::test {

class MemoryDecoder final : public raster::RowDecoder {
 public:
  // bgra holds width * height pixels, top row first. NextRow fails from row
  // `failAtRow` on (never when negative).
  MemoryDecoder(int width, int height, std::vector<std::uint8_t> bgra,
                std::optional<raster::Colour> background = std::nullopt, int failAtRow = -1)
      : bgra_(std::move(bgra)), failAtRow_(failAtRow) {
    width_ = width;
    height_ = height;
    background_ = background;
  }

  bool NextRow(std::uint8_t* out) override {
    if (next_ == failAtRow_ || next_ >= height_) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    std::memcpy(out, bgra_.data() + static_cast<std::size_t>(next_) * rowBytes, rowBytes);
    ++next_;
    return true;
  }

  int RowsRead() const { return next_; }

 private:
  std::vector<std::uint8_t> bgra_;
  int failAtRow_;
  int next_ = 0;
};

// width * height pixels of one colour.
inline std::vector<std::uint8_t> FilledPixels(int width, int height, raster::Colour colour) {
  std::vector<std::uint8_t> bgra;
  bgra.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int i = 0; i < width * height; ++i) {
    bgra.insert(bgra.end(), {colour.blue, colour.green, colour.red, colour.alpha});
  }
  return bgra;
}

}  // namespace pelcor::test
