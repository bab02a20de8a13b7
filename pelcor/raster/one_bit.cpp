#include "raster/one_bit.h"

#include <algorithm>
#include <cstring>

namespace pelcor::raster {

namespace {

// The last byte of a row keeps only the bits of real columns.
std::uint8_t LastByteMask(int width) {
  const int rest = width % 8;
  return rest == 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(0xFF00u >> rest);
}

// Transposes an 8 x 8 block of dots held one row a byte (row 0 in the most
// significant byte, column 0 in each byte's bit 7) into one column a byte in
// the same order: afterwards byte i (from the top) holds column i with row 0
// in bit 7. Three rounds of swapping 1 x 1, 2 x 2 and 4 x 4 sub-blocks.
std::uint64_t TransposeBlock(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  x = x ^ t ^ (t << 28);
  return x;
}

}  // namespace

void BuildRasterRowsInto(const Picture& picture, int firstRow, int rowCount,
                         std::vector<std::uint8_t>& rows) {
  const std::size_t bytesPerRow = picture.BytesPerRow();
  const std::size_t count = rowCount > 0 ? static_cast<std::size_t>(rowCount) : 0;
  rows.resize(bytesPerRow * count);
  if (rows.empty()) return;

  // Rows outside the picture take the outside colour; only real columns can
  // be dark.
  std::vector<std::uint8_t> outsideRow(bytesPerRow, picture.OutsideDark() ? 0xFF : 0x00);
  outsideRow.back() &= LastByteMask(picture.Width());

  for (std::size_t j = 0; j < count; ++j) {
    const long long y = static_cast<long long>(firstRow) + static_cast<long long>(j);
    const bool inside = y >= 0 && y < picture.Height();
    const std::uint8_t* source = inside ? picture.Row(static_cast<int>(y)) : outsideRow.data();
    std::memcpy(rows.data() + j * bytesPerRow, source, bytesPerRow);
  }
}

std::vector<std::uint8_t> BuildRasterRows(const Picture& picture, int firstRow, int rowCount) {
  std::vector<std::uint8_t> rows;
  BuildRasterRowsInto(picture, firstRow, rowCount, rows);
  return rows;
}

std::vector<std::uint8_t> BuildNvColumns(const Picture& picture) {
  if (picture.Empty()) return {};
  const std::size_t xBytes = picture.BytesPerRow();
  const std::size_t yBytes = (static_cast<std::size_t>(picture.Height()) + 7) / 8;
  std::vector<std::uint8_t> columns(xBytes * 8 * yBytes, 0);

  for (std::size_t k = 0; k < yBytes; ++k) {
    const int top = static_cast<int>(k * 8);
    const int rowsInBlock = std::min(8, picture.Height() - top);
    for (std::size_t j = 0; j < xBytes; ++j) {
      // Rows below the picture stay 0 in the block.
      std::uint64_t block = 0;
      for (int r = 0; r < rowsInBlock; ++r) {
        block |= std::uint64_t{picture.Row(top + r)[j]} << (56 - 8 * r);
      }
      if (block == 0) continue;  // the buffer is already white there
      const std::uint64_t transposed = TransposeBlock(block);
      for (std::size_t i = 0; i < 8; ++i) {
        columns[(j * 8 + i) * yBytes + k] = static_cast<std::uint8_t>(transposed >> (56 - 8 * i));
      }
    }
  }
  return columns;
}

}  // namespace pelcor::raster
