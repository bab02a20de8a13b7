/*
 * Allocates slack beyond the row's pixels so its start can be shifted within storage_.
 */
#include "raster/decoded_row.h"

namespace pelcor::raster {

DecodedRow::DecodedRow(int width)
    : storage_(static_cast<std::size_t>(width < 0 ? 0 : width) * 4 + kBoundary + kPastBoundary) {
  const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
  // Remainder 16 gives 48; the outer modulo makes remainder 0 give 0, not 64.
  const std::size_t toBoundary = (kBoundary - address % kBoundary) % kBoundary;
  data_ = storage_.data() + toBoundary + kPastBoundary;
}

}  // namespace pelcor::raster
