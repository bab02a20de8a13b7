// Feeds arbitrary bytes to the picture loader's decoders: content
// detection, the header, then every row, as the loader reads a file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/decoders/decoder_factories.h"

namespace {

// Pictures that pass the size rule may still hold hundreds of millions of
// pixels that a few header bytes promise; decoding their rows only repeats
// the same code at great cost, so the harness stops after the header for
// them (the header and the size rule are still exercised).
constexpr std::uint64_t kMaxPixelsToDecode = std::uint64_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelcor::raster;
  auto decoder = OpenDecoderFromSource(MakeMemorySource(data, size), PictureFormat::Detect);
  if (!decoder) return 0;
  const auto width = static_cast<std::uint64_t>(decoder->Width());
  const auto height = static_cast<std::uint64_t>(decoder->Height());
  if (width == 0 || height == 0) __builtin_trap();  // the decoders promise never to open these
  if (width * height > kMaxPixelsToDecode) return 0;
  std::vector<std::uint8_t> row(width * 4);
  for (std::uint64_t y = 0; y < height; ++y) {
    if (!decoder->NextRow(row.data())) return 0;
  }
  // Past the last row the decoder must refuse.
  if (decoder->NextRow(row.data())) __builtin_trap();
  return 0;
}
