#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/picture.h"

namespace pelcor::raster {

// Row-major dots of a raster bit image: (width + 7) / 8 bytes a row, the
// leftmost dot in bit 7, 1 = dark, the bits beyond the width 0.
//
// Rows firstRow .. firstRow + rowCount - 1 of the picture. Rows outside the
// picture (the end of the last band) are all dark or all light by the
// picture's outside colour.
std::vector<std::uint8_t> BuildRasterRows(const Picture& picture, int firstRow, int rowCount);
// The same into a buffer that the caller reuses band after band.
void BuildRasterRowsInto(const Picture& picture, int firstRow, int rowCount,
                         std::vector<std::uint8_t>& rows);

// Column-major dots of an NV bit image: xBytes * 8 columns of yBytes bytes
// (xBytes = (width + 7) / 8, yBytes = (height + 7) / 8); byte k of a column
// holds rows 8k .. 8k + 7 with row 8k in bit 7. Rows beyond the height and
// columns beyond the width are 0. Empty for the empty picture.
std::vector<std::uint8_t> BuildNvColumns(const Picture& picture);

}  // namespace pelcor::raster
