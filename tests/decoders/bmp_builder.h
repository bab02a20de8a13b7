#pragma once

#include "decoded_picture.h"

namespace pelcor::test {

// A Windows bitmap put together field by field: file header, an info
// header of `headerSize` bytes (fields past the first 40 left 0 unless
// `headerTail` fills them), then `beforePixels` (masks, palette) and the
// pixel bytes; the pixel offset points right after `beforePixels`.
struct BmpParts {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  Bytes headerTail;  // header bytes from offset 40 on (V2 and later masks)
  Bytes beforePixels;
  Bytes pixels;
};

inline Bytes BuildBmp(const BmpParts& parts) {
  Bytes file(14 + parts.headerSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  const auto offset = static_cast<std::uint32_t>(file.size() + parts.beforePixels.size());
  Put32(file, 10, offset);
  Put32(file, 14, parts.headerSize);
  Put32(file, 18, static_cast<std::uint32_t>(parts.width));
  Put32(file, 22, static_cast<std::uint32_t>(parts.height));
  Put16(file, 26, 1);
  Put16(file, 28, parts.bitsPerPixel);
  Put32(file, 30, parts.compression);
  Put32(file, 46, parts.colorsUsed);
  std::copy(parts.headerTail.begin(), parts.headerTail.end(), file.begin() + 14 + 40);
  file.insert(file.end(), parts.beforePixels.begin(), parts.beforePixels.end());
  file.insert(file.end(), parts.pixels.begin(), parts.pixels.end());
  Put32(file, 2, static_cast<std::uint32_t>(file.size()));
  return file;
}

inline Bytes Le32(std::initializer_list<std::uint32_t> values) {
  Bytes bytes;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

}  // namespace pelcor::test
