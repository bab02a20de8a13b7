// Scaling is left to pixman: its separable convolution does proper area
// averaging when a photo shrinks to the paper, which a hand-written nearest
// or bilinear filter would not (fine detail would alias into patterns once
// dithered).
#include "raster/picture_scaling.h"

#include <pixman.h>

#include <cstdlib>
#include <memory>

namespace pelcor::raster {

namespace {

struct ImageRelease {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageRelease>;

Image WrapGrid(PixelGrid& grid) {
  return Image(pixman_image_create_bits(PIXMAN_x8r8g8b8, grid.width, grid.height, grid.pixels.data(),
                                        grid.width * 4));
}

// Sets the filter for one scale factor per axis (source size over
// destination size): box sampling over the footprint when shrinking, plain
// bilinear when growing.
bool SetScalingFilter(pixman_image_t* image, double scaleX, double scaleY) {
  if (scaleX <= 1.0 && scaleY <= 1.0) {
    return pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0) != 0;
  }
  const auto sampleKernel = [](double scale) { return scale > 1.0 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE; };
  int valueCount = 0;
  pixman_fixed_t* values = pixman_filter_create_separable_convolution(
      &valueCount, pixman_double_to_fixed(scaleX > 1.0 ? scaleX : 1.0),
      pixman_double_to_fixed(scaleY > 1.0 ? scaleY : 1.0), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
      sampleKernel(scaleX), sampleKernel(scaleY), 2, 2);
  if (values == nullptr) return false;
  const bool set =
      pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, values, valueCount) != 0;
  std::free(values);
  return set;
}

}  // namespace

PixelGrid ScalePixels(const PixelGrid& source, int width, int height) {
  PixelGrid scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);

  PixelGrid& input = const_cast<PixelGrid&>(source);  // pixman only reads a source
  const Image from = WrapGrid(input);
  const Image to = WrapGrid(scaled);
  if (!from || !to) return {};

  const double scaleX = static_cast<double>(source.width) / width;
  const double scaleY = static_cast<double>(source.height) / height;
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
  if (!pixman_image_set_transform(from.get(), &transform)) return {};
  if (!SetScalingFilter(from.get(), scaleX, scaleY)) return {};
  pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);

  pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, width, height);
  return scaled;
}

}  // namespace pelcor::raster
