#pragma once

// The one place where rows of dots become raster commands (GS v 0), for
// every picture the library sends and for ZqEncodeRaster.
//
// Plain: full-width GS v 0 commands, the bytes the picture exports have
// always sent. Compact: white rows become paper feeds (ESC J) and each band
// goes out only as wide as its ink, from the byte where its ink starts, at a
// left margin (GS L) put back to 0 after the last band. Both lay the same
// dots on paper at the same places, provided the printer's justification is
// left (its power-on state), as GS L moves whatever is printed next.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace pelcor::raster {

// Rows of 1-bit dots: bytesPerRow bytes a row, the leftmost dot in bit 7 of
// the first byte, 1 = ink, row after row from `bits`.
struct RasterRows {
  const std::uint8_t* bits = nullptr;
  std::size_t bytesPerRow = 0;
  std::size_t count = 0;
  // When set (bytesPerRow bytes), rows of it fill the last band up to the
  // band height: the picture exports' outside colour below the picture.
  const std::uint8_t* fillRow = nullptr;
};

struct RasterEncoding {
  std::size_t bandHeight = 0;  // 0: as few commands as the 16-bit row field allows
  bool compact = false;
};

// Receives the encoding piece by piece; false stops it. Plain commands come
// as two pieces each, the 8-byte header and then all its rows.
using ByteSink = std::function<bool(const std::uint8_t* bytes, std::size_t length)>;

// The widest row and the tallest command the header's 16-bit fields carry.
inline constexpr std::size_t kRasterFieldLimit = 65535;

// Whether the rows and encoding can be encoded at all: a row of 1..65535
// bytes, a band height of at most 65535.
bool CanEncode(const RasterRows& rows, const RasterEncoding& encoding);

// The number of bytes EncodeRaster gives, without building them; nullopt
// when CanEncode fails.
std::optional<std::uint64_t> EncodedRasterSize(const RasterRows& rows, const RasterEncoding& encoding);

// Encodes the rows. False when CanEncode fails or the sink refused a piece.
// No rows: nothing is sent, and that is true.
bool EncodeRaster(const RasterRows& rows, const RasterEncoding& encoding, const ByteSink& sink);

}  // namespace pelcor::raster
