#pragma once

#include <cstdint>
#include <memory>

#include "raster/decoders/byte_source.h"
#include "raster/row_decoder.h"

namespace pelcor::raster {

// The per-format readers behind OpenDecoderFromSource (open_decoder.h). Each reads the header from the
// start of `source`, checks its own signature and returns null on anything
// it cannot or will not decode.
std::unique_ptr<RowDecoder> OpenBmpDecoder(std::unique_ptr<ByteSource> source);
std::unique_ptr<RowDecoder> OpenPngDecoder(std::unique_ptr<ByteSource> source);
std::unique_ptr<RowDecoder> OpenJpegDecoder(std::unique_ptr<ByteSource> source);
std::unique_ptr<RowDecoder> OpenGifDecoder(std::unique_ptr<ByteSource> source);

// True when a width × height picture is one that the decoders take on:
// both dimensions at least 1 and 4 bytes a pixel within kMaxDecodedBytes.
// 64-bit arithmetic, so no product of two 32-bit sizes can overflow.
inline bool IsAcceptableSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  if (width > INT32_MAX || height > INT32_MAX) return false;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
         kMaxDecodedBytes / 4;
}

}  // namespace pelcor::raster
