#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/row_decoder.h"

namespace pelcor::raster {

// A colour component below this makes the dot black: the rule of every
// picture export, and the default threshold of the picture options.
inline constexpr std::uint8_t kDarkBelow = 200;

// A black (printed) dot: any of blue, green or red below kDarkBelow. Alpha
// is not consulted, so a transparent pixel prints by its stored colour.
constexpr bool IsDarkPixel(const Colour& colour) {
  return colour.blue < kDarkBelow || colour.green < kDarkBelow || colour.red < kDarkBelow;
}

// A decoded picture kept as one bit per dot (1 = dark), row-major, 8 dots a
// byte with the leftmost dot in the most significant bit and the unused bits
// at the end of each row 0: the layout of a raster bit image. Keeping bits
// instead of colours makes a long receipt 32 times smaller in memory.
class Picture {
 public:
  // The empty picture (0 x 0): what an undecodable file gives.
  Picture() = default;
  // A width x height picture whose dots are all light. Throws
  // std::invalid_argument for negative sizes.
  Picture(int width, int height, bool outsideDark = false);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::size_t BytesPerRow() const { return bytesPerRow_; }

  // Whether positions outside the picture print dark: the colour that the
  // file records as its background, else the bottom-left pixel's colour.
  bool OutsideDark() const { return outsideDark_; }
  void SetOutsideDark(bool dark) { outsideDark_ = dark; }

  const std::uint8_t* Row(int y) const { return bits_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }
  // Every row, one after the other: already the dot data of a raster bit
  // image of the whole picture.
  const std::uint8_t* Bits() const { return bits_.data(); }
  std::size_t BitsSize() const { return bits_.size(); }
  std::uint8_t* Row(int y) { return bits_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }

  // One dot; positions outside the picture answer OutsideDark().
  bool IsDark(int x, int y) const;
  void SetDark(int x, int y, bool dark);

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t bytesPerRow_ = 0;
  bool outsideDark_ = false;
  std::vector<std::uint8_t> bits_;
};

}  // namespace pelcor::raster
