/*
 * Turns captured printer bytes back into raster images and measures how dark they are.
 * ReadRasterImages steps from header to header, and DarkShare then counts the dots of one image it
 * returned.
 */
#include "raster_stream.h"

namespace pelcor::test {

double RasterImage::DarkShare(int width) const {
  if (rows == 0 || width == 0) return 0.0;
  int dark = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) dark += Dark(x, y) ? 1 : 0;
  }
  return static_cast<double>(dark) / (static_cast<double>(width) * rows);
}

std::optional<std::vector<RasterImage>> ReadRasterImages(const std::vector<std::uint8_t>& bytes) {
  std::vector<RasterImage> images;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8 || bytes[at] != 0x1D || bytes[at + 1] != 0x76 || bytes[at + 2] != 0x30 ||
        bytes[at + 3] != 0x00) {
      return std::nullopt;
    }
    RasterImage image;
    image.bytesPerRow = bytes[at + 4] | (bytes[at + 5] << 8);
    image.rows = bytes[at + 6] | (bytes[at + 7] << 8);
    at += 8;
    const std::size_t size = static_cast<std::size_t>(image.bytesPerRow) * image.rows;
    // The header check keeps `at` within the bytes, so this subtraction cannot wrap. A header of
    // 72 bytes by 32 rows asks for 2304 more.
    if (bytes.size() - at < size) return std::nullopt;
    image.dots.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace pelcor::test
