#pragma once
// A receipt-like picture for the benchmarks: lines of text-like glyphs made
// of strokes with soft edges, a bar code now and then, on white paper. Each
// pixel depends only on its position, so pictures of any length are written
// row by row without holding them.

#include <cstdint>

#include "support/image_writers.h"

namespace pelcor::bench {

inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Grey level of one dot: 0 black .. 255 white.
inline std::uint8_t ReceiptLevel(int x, int y) {
  constexpr int kLineHeight = 32;  // 24 rows of glyphs, 8 of spacing
  constexpr int kCellWidth = 12;
  const int line = y / kLineHeight;
  const int inLine = y % kLineHeight;
  if (line % 25 == 24) {  // a bar code instead of text
    if (inLine >= 28) return 255;
    return (Mix(static_cast<std::uint32_t>(x / 3), 77) & 1) != 0 ? 0 : 255;
  }
  const int cell = x / kCellWidth;
  const int cx = x % kCellWidth;
  const std::uint32_t glyph = Mix(static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(cell));
  const bool blank = (glyph & 0x7) == 0 || inLine >= 24 || cx >= 10 || x < 24 || x >= 552;
  if (blank) return 255;
  // Five strokes, each present by one bit of the glyph: three bars and two
  // stems, two dots thick, with a grey dot on each side as anti-aliasing.
  const auto from = [](int v, int lo, int hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0); };
  int distance = 9;
  const auto stroke = [&](std::uint32_t bit, int d) {
    if ((glyph & bit) != 0 && d < distance) distance = d;
  };
  stroke(0x08, from(inLine, 0, 1));
  stroke(0x10, from(inLine, 11, 12));
  stroke(0x20, from(inLine, 22, 23));
  stroke(0x40, from(cx, 0, 1));
  stroke(0x80, from(cx, 8, 9));
  if (distance == 0) return static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 40);
  if (distance == 1) return static_cast<std::uint8_t>(150 + Mix(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(x)) % 90);
  return 255;
}

inline test::RowFiller ReceiptRows(int width) {
  return [width](int y, test::Rgba* row) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t level = ReceiptLevel(x, y);
      row[x] = test::Rgba{level, level, level, 255};
    }
  };
}

}  // namespace pelcor::bench
