// Feeds arbitrary bytes to the picture loader's decoders: content
// detection, the header, then the whole picture into dots, as the loader
// reads a file. No size is too large to try: a few header bytes may promise
// hundreds of millions of pixels, and a decoder that believes them, runs
// for long or allocates much is exactly what the run is for. libFuzzer's
// -rss_limit_mb and -timeout turn such a file into a finding.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "raster/decoders/open_decoder.h"
#include "raster/picture_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelcor::raster;
  auto decoder = OpenDecoderFromSource(MakeMemorySource(data, size), PictureFormat::Detect);
  if (!decoder) return 0;
  const int width = decoder->Width();
  const int height = decoder->Height();
  if (width <= 0 || height <= 0) __builtin_trap();  // the decoders promise never to open these
  const std::optional<Picture> picture = ReadPicture(*decoder);
  if (!picture) return 0;
  if (picture->Width() != width || picture->Height() != height) __builtin_trap();
  // The bits beyond the width of every row stay 0: they would print.
  const int rest = width % 8;
  if (rest != 0) {
    const auto unused = static_cast<std::uint8_t>(0xFFu >> rest);
    for (int y = 0; y < height; ++y) {
      if ((picture->Row(y)[picture->BytesPerRow() - 1] & unused) != 0) __builtin_trap();
    }
  }
  return 0;
}
