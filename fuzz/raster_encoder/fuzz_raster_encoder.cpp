// Random rows through the raster encoder, plain and compact, each laid on
// the virtual printer's paper: the pages must be the same dot for dot, and
// compact never more bytes than plain.
//
// Input: byte 0 the row width (1..16 bytes), byte 1 the band height (0..63,
// 0: one command), byte 2 the fill row's byte (the picture exports' outside
// colour) when odd-numbered byte 3 asks for one; the rest the rows, a byte
// repeated by the next when a run is asked for, so that long white runs
// (feeds of more than 255 rows) are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/raster_encoder.h"
#include "virtual_printer/interpreter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pairs of (value, repeat) until the input ends; at most 64 KiB of rows.
Bytes Rows(const std::uint8_t* data, std::size_t size, std::size_t bytesPerRow) {
  Bytes rows;
  for (std::size_t i = 0; i + 1 < size && rows.size() < 65536; i += 2) {
    const std::size_t repeat = data[i + 1] < 0xF0 ? 1 : static_cast<std::size_t>(data[i + 1] - 0xEF) * 257;
    rows.insert(rows.end(), repeat, data[i]);
  }
  rows.resize(rows.size() / bytesPerRow * bytesPerRow);
  return rows;
}

Bytes Encode(const pelcor::raster::RasterRows& rows, std::size_t bandHeight, bool compact) {
  Bytes out;
  const bool done = pelcor::raster::EncodeRaster(rows, {bandHeight, compact}, [&](const std::uint8_t* piece, std::size_t n) {
    out.insert(out.end(), piece, piece + n);
    return true;
  });
  if (!done) std::abort();
  const auto size = pelcor::raster::EncodedRasterSize(rows, {bandHeight, compact});
  if (!size || *size != out.size()) std::abort();
  return out;
}

vprinter::Page Paper(const Bytes& bytes, int widthDots) {
  vprinter::PrinterConfig config;
  config.widthDots = widthDots;
  config.maxPageLength = 1 << 20;
  vprinter::RenderResult result = vprinter::Render(bytes, config);
  if (result.pages.size() > 1) std::abort();
  return result.pages.empty() ? vprinter::Page(widthDots) : std::move(result.pages.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t bytesPerRow = 1 + data[0] % 16;
  const std::size_t bandHeight = data[1] % 64;
  Bytes fill(bytesPerRow, data[2]);
  const bool filled = (data[3] & 1) != 0 && bandHeight > 0;
  const Bytes bits = Rows(data + 4, size - 4, bytesPerRow);
  const pelcor::raster::RasterRows rows{bits.data(), bytesPerRow, bits.size() / bytesPerRow,
                                        filled ? fill.data() : nullptr};
  const Bytes plain = Encode(rows, bandHeight, false);
  const Bytes compact = Encode(rows, bandHeight, true);
  if (compact.size() > plain.size()) std::abort();
  const int widthDots = static_cast<int>(bytesPerRow * 8);
  const vprinter::Page a = Paper(plain, widthDots);
  const vprinter::Page b = Paper(compact, widthDots);
  if (a.Length() != b.Length()) std::abort();
  for (int y = 0; y < a.Length(); ++y) {
    for (std::size_t i = 0; i < a.BytesPerRow(); ++i) {
      if (a.Row(y)[i] != b.Row(y)[i]) std::abort();
    }
  }
  return 0;
}
