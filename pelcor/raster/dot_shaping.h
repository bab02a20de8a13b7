#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/picture.h"
#include "raster/row_decoder.h"

namespace pelcor::raster {

// How colours become dots.
enum class DotRule {
  Threshold,       // dark when any of red, green, blue is below the threshold
  FloydSteinberg,  // error diffusion of the grey level, 7/16 3/16 5/16 1/16
  Atkinson,        // error diffusion of the grey level, 1/8 to six neighbours
};

// The options a picture is printed with (the C caller's ZqPictureOptions,
// checked).
struct ShapingOptions {
  int fitWidth = 0;  // 0: the picture's own width
  DotRule rule = DotRule::Threshold;
  int threshold = kDarkBelow;
};

// Grey level of a colour, 0 black .. 255 white: the ITU-R BT.601 weights
// 0.299, 0.587 and 0.114 in 16-bit fixed point, rounded. They add up to
// exactly 65536, so a grey pixel keeps its level; a shift instead of a
// division keeps this cheap for the millions of pixels of a photo.
constexpr int GreyLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (19595 * red + 38470 * green + 7471 * blue + 32768) >> 16;
}

// Error diffusion over rows handed in one at a time. A level below 128
// prints dark; the difference between the level and the dot (0 or 255) is
// passed on to neighbours not yet printed, each share truncated toward
// zero. Only the rows the error can still reach are kept.
class ErrorDiffusion {
 public:
  ErrorDiffusion(int width, DotRule rule);
  // `grey`: width levels. `dark`: receives width flags, 1 for a dark dot.
  void NextRow(const std::uint8_t* grey, std::uint8_t* dark);

 private:
  // Error waiting for this row and the next two, with a margin of two
  // entries on each side so that shares pushed past the edges fall away.
  std::vector<int>& Pending(int rowsAhead) { return pending_[(current_ + rowsAhead) % 3]; }

  int width_;
  DotRule rule_;
  int current_ = 0;
  std::vector<int> pending_[3];
};

// Wraps a decoder so that the rows it hands out are already dots: every
// pixel pure black or pure white, after scaling to options.fitWidth (when
// set and different from the picture's width) and the chosen rule. The
// library's packer then turns them into bits unchanged. The background
// colour, if the file records one, goes through the same rule.
//
// Scaling needs the whole picture: the first NextRow reads and scales it.
std::unique_ptr<RowDecoder> ShapeRows(std::unique_ptr<RowDecoder> source, const ShapingOptions& options);

// The height that a width x height picture scaled to fitWidth keeps its
// aspect with: rounded, at least 1.
std::int64_t FittedHeight(int width, int height, int fitWidth);

}  // namespace pelcor::raster
