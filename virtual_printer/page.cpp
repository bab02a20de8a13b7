/*
 * Stores one-bit dots in packed rows and combines them by ORing, so overlapping ink adds up and
 * nothing laid is erased. Blocks reach the page through Lay, which allocates the rows needed and
 * passes each to LayRow and on to OrBits, where the shifting and clipping across happen. A page
 * tracks two lengths, the head position moved by Advance and the rows allocated for ink, and
 * neither passes maxLength_.
 */
#include "page.h"

#include <algorithm>

namespace vprinter {

namespace {
// Rounds up to whole bytes: 8 dots take 1, 9 take 2, and negative widths take none.
std::size_t BytesFor(int dots) { return static_cast<std::size_t>((std::max(dots, 0) + 7) / 8); }
}  // namespace

// The initialisers follow the declaration order in the struct; bits needs height and bytesPerRow
// set before it.
DotBlock::DotBlock(int w, int h)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      bytesPerRow(BytesFor(w)),
      bits(bytesPerRow * static_cast<std::size_t>(height), 0) {}

bool DotBlock::Dot(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void DotBlock::Set(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  Row(y)[x >> 3] = static_cast<std::uint8_t>(Row(y)[x >> 3] | (0x80 >> (x & 7)));
}

void DotBlock::FillRect(int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
  for (int row = y0; row < y1; ++row) {
    for (int col = x0; col < x1; ++col) Set(col, row);
  }
}

void OrBits(std::uint8_t* dst, int dstWidthDots, const std::uint8_t* src, int widthDots, int x) {
  // Dots left of the page are dropped by starting further into the source.
  int skip = 0;
  if (x < 0) {
    skip = -x;
    x = 0;
  }
  // Clips both ends: 24 dots at x = -3 skip 3 and leave 21, fewer if dst ends sooner.
  const int count = std::min(widthDots - skip, dstWidthDots - x);
  if (count <= 0) return;
  if ((skip & 7) == 0) {
    // The usual case: whole source bytes shifted into place.
    const std::uint8_t* s = src + skip / 8;
    const int shift = x & 7;
    std::uint8_t* d = dst + x / 8;
    const int wholeBytes = count / 8;
    if (shift == 0) {
      // Byte-aligned (pictures at the margin): a plain OR the compiler
      // turns into vector instructions.
      for (int i = 0; i < wholeBytes; ++i) d[i] = static_cast<std::uint8_t>(d[i] | s[i]);
    }
    // Each source byte straddles two destination bytes. With a non-zero shift its last dots lie in
    // d[i + 1], so that byte is still within the row.
    for (int i = 0; i < wholeBytes && shift != 0; ++i) {
      d[i] = static_cast<std::uint8_t>(d[i] | (s[i] >> shift));
      d[i + 1] = static_cast<std::uint8_t>(d[i + 1] | (s[i] << (8 - shift)));
    }
    const int rest = count - wholeBytes * 8;
    if (rest == 0) return;
    // Keeps the top `rest` bits, so padding in the source isn't inked: rest 3 gives the mask 0xE0.
    const auto tail = static_cast<std::uint8_t>(s[wholeBytes] & (0xFF00 >> rest));
    d[wholeBytes] = static_cast<std::uint8_t>(d[wholeBytes] | (tail >> shift));
    // The next byte is touched only when dots reach it: shift 6 with rest 3 spills one, while
    // shift 5 ends exactly at the byte.
    if (shift != 0 && shift + rest > 8) {
      d[wholeBytes + 1] = static_cast<std::uint8_t>(d[wholeBytes + 1] | (tail << (8 - shift)));
    }
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int from = skip + i;
    if ((src[from >> 3] >> (7 - (from & 7))) & 1) {
      const int to = x + i;
      dst[to >> 3] = static_cast<std::uint8_t>(dst[to >> 3] | (0x80 >> (to & 7)));
    }
  }
}

DotBlock Scaled(const DotBlock& block, int wide, int tall) {
  if (wide <= 1 && tall <= 1) return block;
  DotBlock out(block.width * wide, block.height * tall);
  for (int y = 0; y < block.height; ++y) {
    std::uint8_t* row = out.Row(y * tall);
    for (int x = 0; x < block.width; ++x) {
      if (!block.Dot(x, y)) continue;
      for (int i = 0; i < wide; ++i) {
        const int to = x * wide + i;
        row[to >> 3] = static_cast<std::uint8_t>(row[to >> 3] | (0x80 >> (to & 7)));
      }
    }
    // Only the first row of each group is widened dot by dot; the others are byte copies of it.
    for (int copy = 1; copy < tall; ++copy) {
      std::copy(row, row + out.bytesPerRow, out.Row(y * tall + copy));
    }
  }
  return out;
}

Page::Page(int widthDots, int maxLength)
    : width_(std::max(widthDots, 8)),
      bytesPerRow_(BytesFor(width_)),
      maxLength_(std::max(maxLength, 1)),
      blankRow_(bytesPerRow_, 0) {}

bool Page::Advance(int rows) {
  if (rows <= 0) return true;
  // Compares with the room left instead of adding first, so a huge feed can't overflow. Feeding
  // exactly to the end still returns true.
  if (rows > maxLength_ - position_) {
    position_ = maxLength_;
    return false;
  }
  position_ += rows;
  return true;
}

std::uint8_t* Page::WritableRow(int y) {
  if (y >= inkRows_) {
    // New rows start blank. Growth may move the buffer, so a returned pointer holds only until the
    // next growth; callers keep y within 0 and maxLength_ - 1.
    bits_.resize(bytesPerRow_ * static_cast<std::size_t>(y + 1), 0);
    inkRows_ = y + 1;
  }
  return bits_.data() + static_cast<std::size_t>(y) * bytesPerRow_;
}

void Page::LayRow(const std::uint8_t* bits, int widthDots, int x, int y) {
  // Tested before WritableRow, so a row wholly off the paper allocates nothing.
  if (y < 0 || y >= maxLength_ || x >= width_ || x + widthDots <= 0) return;
  OrBits(WritableRow(y), width_, bits, widthDots, x);
}

void Page::Lay(const DotBlock& block, int x, int y) {
  // The rows it reaches are made at once rather than one by one.
  const int last = std::min(y + block.height, maxLength_) - 1;
  if (last >= 0 && x < width_ && x + block.width > 0) WritableRow(last);
  for (int row = 0; row < block.height; ++row) LayRow(block.Row(row), block.width, x, y + row);
}

bool Page::Dot(int x, int y) const {
  if (x < 0 || x >= width_ || y < 0) return false;
  return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

const std::uint8_t* Page::Row(int y) const {
  if (y < 0 || y >= inkRows_) return blankRow_.data();
  return bits_.data() + static_cast<std::size_t>(y) * bytesPerRow_;
}

Page Page::Top(int rows) const {
  Page top(width_, maxLength_);
  // Length() never exceeds maxLength_, so the Advance below always fits. With 100 rows fed and 40
  // inked, Top(60) has position 60 and 40 stored rows.
  const int kept = std::clamp(rows, 0, Length());
  top.Advance(kept);
  top.inkRows_ = std::min(inkRows_, kept);
  top.bits_.assign(bits_.begin(), bits_.begin() + static_cast<std::ptrdiff_t>(
                                                      bytesPerRow_ * static_cast<std::size_t>(top.inkRows_)));
  return top;
}

}  // namespace vprinter
