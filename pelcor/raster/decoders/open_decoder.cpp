/*
 * Recognises a picture's format from its first bytes and passes the source to the matching reader.
 * Both path functions open a file source and then share the detection used for sources of other
 * kinds. The content decides the format; the caller's `format` can only confirm it or cause a
 * refusal.
 */
#include "raster/decoders/open_decoder.h"

#include <cstring>
#include <utility>

#include "raster/decoders/decoder_factories.h"

namespace pelcor::raster {

// Reads from the current position, so the source must arrive at its start.
PictureFormat DetectFormat(ByteSource& source) {
  std::uint8_t head[8] = {};
  const std::size_t got = source.Read(head, sizeof head);
  // The format readers expect the header at the current position, so the bytes peeked at are given
  // back.
  source.Seek(0);
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Each test first checks `got`, so a short file can still match a shorter signature: 6 bytes
  // suffice for GIF, 2 for BMP.
  if (got >= 8 && std::memcmp(head, kPng, 8) == 0) return PictureFormat::Png;
  if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
    return PictureFormat::Gif;
  }
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PictureFormat::Jpeg;
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::Bmp;
  return PictureFormat::Detect;
}

std::unique_ptr<RowDecoder> OpenDecoderFromSource(std::unique_ptr<ByteSource> source,
                                                  PictureFormat format) {
  if (!source) return nullptr;
  // Detection comes before the switch, where std::move gives the source away.
  const PictureFormat found = DetectFormat(*source);
  // A hint that the content contradicts fails here; the loader then retries
  // with the format that the content names.
  if (format != PictureFormat::Detect && format != found) return nullptr;
  switch (found) {
    case PictureFormat::Bmp:
      return OpenBmpDecoder(std::move(source));
    case PictureFormat::Png:
      return OpenPngDecoder(std::move(source));
    case PictureFormat::Jpeg:
      return OpenJpegDecoder(std::move(source));
    case PictureFormat::Gif:
      return OpenGifDecoder(std::move(source));
    case PictureFormat::Detect:
      break;
  }
  return nullptr;
}

std::unique_ptr<RowDecoder> OpenDecoder(const char* path, PictureFormat format) {
  // The loader runs inside exported functions: no exception may reach it.
  try {
    // A file that cannot be opened arrives as a null source and comes back as null.
    return OpenDecoderFromSource(OpenFileSource(path), format);
  } catch (...) {
    return nullptr;
  }
}

PictureFormat DetectFileFormat(const char* path) {
  try {
    const std::unique_ptr<ByteSource> source = OpenFileSource(path);
    return source ? DetectFormat(*source) : PictureFormat::Detect;
  } catch (...) {
    return PictureFormat::Detect;
  }
}

}  // namespace pelcor::raster
