#include "raster/dot_shaping.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "raster/decoded_row.h"
#include "raster/picture.h"
#include "raster/picture_scaling.h"

namespace pelcor::raster {

namespace {

constexpr int kMargin = 2;  // the farthest an error share travels sideways
constexpr int kMiddleGrey = 128;

constexpr Colour kBlack{0, 0, 0, 255};
constexpr Colour kWhite{255, 255, 255, 255};

void WriteDot(std::uint8_t* bgra, bool dark) {
  const std::uint8_t level = dark ? 0 : 255;
  bgra[0] = level;
  bgra[1] = level;
  bgra[2] = level;
  bgra[3] = 255;
}

bool BelowThreshold(const std::uint8_t* bgra, int threshold) {
  return bgra[0] < threshold || bgra[1] < threshold || bgra[2] < threshold;
}

// Grey levels of a row of BGRA pixels. It runs over every pixel of a photo
// before it is scaled, so GCC is asked to vectorise it (its -O2 leaves
// loops over 4-byte pixels alone); other compilers do as they see fit.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
void GreyRow(const std::uint8_t* __restrict bgra, int width, std::uint8_t* __restrict grey) {
  for (int x = 0; x < width; ++x) {
    grey[x] = static_cast<std::uint8_t>(GreyLevel(bgra[4 * x + 2], bgra[4 * x + 1], bgra[4 * x]));
  }
}

// A decoder whose rows are the dots of another's, see ShapeRows.
class ShapedDecoder final : public RowDecoder {
 public:
  ShapedDecoder(std::unique_ptr<RowDecoder> source, const ShapingOptions& options, int width, int height)
      : source_(std::move(source)), options_(options) {
    // Every rule below reads blue, green, red, alpha: a PNG decoder would
    // otherwise hand opaque pictures over as red, green, blue.
    source_->AskForFourByteRows();
    width_ = width;
    height_ = height;
    scales_ = width != source_->Width() || height != source_->Height();
    if (options.rule != DotRule::Threshold) {
      diffusion_ = std::make_unique<ErrorDiffusion>(width, options.rule);
      grey_.resize(static_cast<std::size_t>(width));
      dark_.resize(static_cast<std::size_t>(width));
    }
    if (const std::optional<Colour>& background = source_->Background()) {
      background_ = IsDarkByRule(*background) ? kBlack : kWhite;
    }
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (scales_) {
      if (!scaled_ && !ReadAndScale()) return false;
      ScaledRowToDots(scaled_->Row(row_), bgra);
    } else {
      if (!source_->NextRow(bgra)) return false;
      ColourRowToDots(bgra, bgra);
    }
    ++row_;
    return true;
  }

 private:
  // A single colour (the background) by the same rule as the rows; for
  // error diffusion that is its grey level against the middle.
  bool IsDarkByRule(const Colour& colour) const {
    if (options_.rule == DotRule::Threshold) {
      const std::uint8_t bgra[4] = {colour.blue, colour.green, colour.red, colour.alpha};
      return BelowThreshold(bgra, options_.threshold);
    }
    return GreyLevel(colour.red, colour.green, colour.blue) < kMiddleGrey;
  }

  // Reads the whole source and scales it. Error diffusion needs only grey
  // levels, so for it the picture is held and scaled as one byte a pixel:
  // a quarter of the memory and of pixman's work.
  bool ReadAndScale() {
    const int width = source_->Width();
    const int height = source_->Height();
    const GridFormat format = diffusion_ ? GridFormat::Grey : GridFormat::Colour;
    PixelGrid whole(format, width, height);
    DecodedRow colours(format == GridFormat::Grey ? width : 0);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = whole.Row(y);
      if (format == GridFormat::Colour) {
        if (!source_->NextRow(row)) return false;
        continue;
      }
      if (!source_->NextRow(colours.Data())) return false;
      GreyRow(colours.Data(), width, row);
    }
    scaled_ = ScalePixels(whole, width_, height_);
    return scaled_.has_value();
  }

  void ScaledRowToDots(const std::uint8_t* scaled, std::uint8_t* bgra) {
    if (!diffusion_) {
      ColourRowToDots(scaled, bgra);
      return;
    }
    diffusion_->NextRow(scaled, dark_.data());
    for (int x = 0; x < width_; ++x) WriteDot(bgra + 4 * x, dark_[x] != 0);
  }

  // `colours` and `bgra` may be the same row.
  void ColourRowToDots(const std::uint8_t* colours, std::uint8_t* bgra) {
    if (!diffusion_) {
      for (int x = 0; x < width_; ++x) WriteDot(bgra + 4 * x, BelowThreshold(colours + 4 * x, options_.threshold));
      return;
    }
    GreyRow(colours, width_, grey_.data());
    diffusion_->NextRow(grey_.data(), dark_.data());
    for (int x = 0; x < width_; ++x) WriteDot(bgra + 4 * x, dark_[x] != 0);
  }

  std::unique_ptr<RowDecoder> source_;
  ShapingOptions options_;
  bool scales_ = false;
  int row_ = 0;
  std::optional<PixelGrid> scaled_;
  std::unique_ptr<ErrorDiffusion> diffusion_;
  std::vector<std::uint8_t> grey_;
  std::vector<std::uint8_t> dark_;
};

}  // namespace

ErrorDiffusion::ErrorDiffusion(int width, DotRule rule) : width_(width), rule_(rule) {
  for (std::vector<int>& row : pending_) row.assign(static_cast<std::size_t>(width + 2 * kMargin), 0);
}

void ErrorDiffusion::NextRow(const std::uint8_t* grey, std::uint8_t* dark) {
  // Raw pointers at column 0 of each row's store; the margins take the
  // shares that fall off either edge.
  int* here = Pending(0).data() + kMargin;
  int* below = Pending(1).data() + kMargin;
  int* twoBelow = Pending(2).data() + kMargin;
  for (int x = 0; x < width_; ++x) {
    const int level = grey[x] + here[x];
    const bool isDark = level < kMiddleGrey;
    dark[x] = isDark ? 1 : 0;
    const int error = level - (isDark ? 0 : 255);
    if (rule_ == DotRule::FloydSteinberg) {
      here[x + 1] += error * 7 / 16;
      below[x - 1] += error * 3 / 16;
      below[x] += error * 5 / 16;
      below[x + 1] += error * 1 / 16;
    } else {
      // Atkinson passes on three quarters of the error, an eighth to each
      // of six neighbours; the rest is dropped, which keeps highlights
      // clean.
      const int share = error / 8;
      here[x + 1] += share;
      here[x + 2] += share;
      below[x - 1] += share;
      below[x] += share;
      below[x + 1] += share;
      twoBelow[x] += share;
    }
  }
  // This row's store becomes the one two rows ahead, empty again.
  std::vector<int>& done = Pending(0);
  std::fill(done.begin(), done.end(), 0);
  current_ = (current_ + 1) % 3;
}

std::int64_t FittedHeight(int width, int height, int fitWidth) {
  const double exact = static_cast<double>(height) * fitWidth / width;
  const auto rounded = static_cast<std::int64_t>(std::llround(exact));
  return rounded < 1 ? 1 : rounded;
}

std::unique_ptr<RowDecoder> ShapeRows(std::unique_ptr<RowDecoder> source, const ShapingOptions& options) {
  if (!source) return nullptr;
  int width = source->Width();
  int height = source->Height();
  if (options.fitWidth > 0 && options.fitWidth != width && width > 0 && height > 0) {
    const std::int64_t fitted = FittedHeight(width, height, options.fitWidth);
    // A height no int holds is reported as the largest, which every size
    // check refuses.
    height = fitted > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(fitted);
    width = options.fitWidth;
  }
  return std::make_unique<ShapedDecoder>(std::move(source), options, width, height);
}

}  // namespace pelcor::raster
