// ZqEncodeRaster: the library's raster encoder on the caller's rows.
#include <cstdint>
#include <cstring>
#include <limits>

#include "pelcor.h"
#include "raster/raster_encoder.h"

namespace pelcor::raster {

namespace {

// The size is returned as an int32_t, so a longer encoding is refused before the cast could change
// its value.
constexpr std::uint64_t kLargestEncoding = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// Measures first and writes second: a call with a null `out` gets the size to allocate, and a
// second call fills the buffer.
std::int32_t Encode(const std::uint8_t* bits, std::int32_t bytesPerRow, std::int32_t rows,
                    const ZqRasterOptions* options, std::uint8_t* out, std::size_t capacity) {
  const ZqRasterOptions plain{0, 0};
  const ZqRasterOptions& chosen = options != nullptr ? *options : plain;
  if (bytesPerRow <= 0 || rows < 0) return ZQ_STATUS_INVALID_ARGUMENT;
  if (chosen.bandHeight < 0 || (chosen.compact != 0 && chosen.compact != 1)) return ZQ_STATUS_INVALID_ARGUMENT;
  // With no fill row the last band stays short: 50 rows at band height 24 go out plain as 24, 24
  // and 2.
  const RasterRows source{bits, static_cast<std::size_t>(bytesPerRow), static_cast<std::size_t>(rows), nullptr};
  const RasterEncoding encoding{static_cast<std::size_t>(chosen.bandHeight), chosen.compact == 1};
  const std::optional<std::uint64_t> size = EncodedRasterSize(source, encoding);
  if (!size || *size > kLargestEncoding) return ZQ_STATUS_INVALID_ARGUMENT;
  // A short buffer is left untouched; the caller must compare the result with `capacity` to tell.
  if (out == nullptr || capacity < *size) return static_cast<std::int32_t>(*size);
  std::size_t written = 0;
  // The pieces add up to `*size` only while the caller's rows stay unchanged, as the plan is made
  // anew here.
  EncodeRaster(source, encoding, [&](const std::uint8_t* piece, std::size_t length) {
    std::memcpy(out + written, piece, length);
    written += length;
    return true;
  });
  return static_cast<std::int32_t>(*size);
}

}  // namespace

}  // namespace pelcor::raster

extern "C" int32_t ZqEncodeRaster(const uint8_t* bits, int32_t bytesPerRow, int32_t rows,
                                  const ZqRasterOptions* options, uint8_t* out, size_t capacity) {
  // No C++ exception may cross into a C caller.
  try {
    return pelcor::raster::Encode(bits, bytesPerRow, rows, options, out, capacity);
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;  // memory for the plan ran out
  }
}
