#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "virtual_printer/interpreter.h"

namespace vprinter::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// The ink inside a rectangle of a page: how many dots and their bounds
// (right and bottom exclusive; all 0 when there is none).
struct Ink {
  int count = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline Ink InkIn(const Page& page, int x0, int y0, int x1, int y1) {
  Ink ink;
  ink.left = x1;
  ink.top = y1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!page.Dot(x, y)) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  if (ink.count == 0) ink = Ink{};
  return ink;
}

inline Ink InkOf(const Page& page) { return InkIn(page, 0, 0, page.Width(), page.Length()); }

// Renders a stream that should make exactly one page, keeping the cells.
inline RenderResult RenderCells(const Bytes& bytes, int width = 576) {
  PrinterConfig config;
  config.widthDots = width;
  config.recordCells = true;
  return Render(bytes, config);
}

}  // namespace vprinter::test
