// Scaling is left to pixman: its separable convolution averages over each
// new pixel's footprint when a photo shrinks to the paper, which a plain
// nearest or bilinear pick would not (fine detail would alias into
// patterns once dithered).
#include "raster/picture_scaling.h"

#include <pixman.h>

#include <cstdlib>

namespace pelcor::raster {

namespace {

struct ImageRelease {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageRelease>;

Image Wrap(const PixelGrid& grid) {
  const pixman_format_code_t format = grid.Format() == GridFormat::Colour ? PIXMAN_x8r8g8b8 : PIXMAN_a8;
  // pixman writes only to the destination; the source is read.
  auto* bits = reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(grid.Row(0)));
  return Image(pixman_image_create_bits(format, grid.Width(), grid.Height(), bits, static_cast<int>(grid.Stride())));
}

// Source pixels per new pixel along one axis, at least 1.
pixman_fixed_t Footprint(double scale) { return pixman_double_to_fixed(scale > 1.0 ? scale : 1.0); }

// Shrinking: each new pixel is the plain average of the source pixels its
// footprint covers (point samples of the source, a box as wide as the
// scale). Growing: bilinear between the nearest four.
bool SetScalingFilter(pixman_image_t* image, double scaleX, double scaleY) {
  if (scaleX <= 1.0 && scaleY <= 1.0) {
    return pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0) != 0;
  }
  const auto sample = [](double scale) { return scale > 1.0 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_LINEAR; };
  int valueCount = 0;
  pixman_fixed_t* values = pixman_filter_create_separable_convolution(
      &valueCount, Footprint(scaleX), Footprint(scaleY), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
      sample(scaleX), sample(scaleY), 2, 2);
  if (values == nullptr) return false;
  const bool set = pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, values, valueCount) != 0;
  std::free(values);
  return set;
}

std::size_t StrideFor(GridFormat format, int width) {
  const std::size_t bytes = static_cast<std::size_t>(width) * (format == GridFormat::Colour ? 4 : 1);
  return (bytes + 3) & ~std::size_t{3};
}

}  // namespace

PixelGrid::PixelGrid(GridFormat format, int width, int height)
    : format_(format), width_(width), height_(height), stride_(StrideFor(format, width)),
      bytes_(new std::uint8_t[stride_ * static_cast<std::size_t>(height)]) {}

std::optional<PixelGrid> ScalePixels(const PixelGrid& source, int width, int height) {
  PixelGrid scaled(source.Format(), width, height);
  const Image from = Wrap(source);
  const Image to = Wrap(scaled);
  if (!from || !to) return std::nullopt;

  const double scaleX = static_cast<double>(source.Width()) / width;
  const double scaleY = static_cast<double>(source.Height()) / height;
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
  if (!pixman_image_set_transform(from.get(), &transform)) return std::nullopt;
  if (!SetScalingFilter(from.get(), scaleX, scaleY)) return std::nullopt;
  pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);

  pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, width, height);
  return scaled;
}

}  // namespace pelcor::raster
