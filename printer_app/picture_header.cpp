// Header fields of picture files, read by walking the PNG chunks and the
// JPEG segments from the start of the file. Walks are bounded: a file of
// endless small chunks ends the walk, not the job.
#include "picture_header.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "raster/decoders/open_decoder.h"

namespace pelcor::app {

namespace {

constexpr int kMaxWalkSteps = 1000;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File Open(const char* path) { return File(std::fopen(path, "rb"), std::fclose); }

std::uint32_t BigEndian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

std::uint32_t LittleEndian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

bool ReadAt(std::FILE* file, long at, unsigned char* out, std::size_t length) {
  return std::fseek(file, at, SEEK_SET) == 0 && std::fread(out, 1, length, file) == length;
}

// Where a JPEG segment starts (its marker) and what it holds.
struct JpegSegment {
  long at = 0;
  unsigned marker = 0;
  long length = 0;  // of the segment after its marker, length field included
};

bool IsFrameMarker(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The segments before the picture data, in order, until `visit` returns
// true (found: that segment) or the data starts (empty).
template <typename Visit>
std::optional<JpegSegment> FindJpegSegment(std::FILE* file, Visit visit) {
  unsigned char head[4];
  long at = 2;  // after the start-of-image marker
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    if (!ReadAt(file, at, head, sizeof head) || head[0] != 0xFF) return std::nullopt;
    const JpegSegment segment{at, head[1], static_cast<long>(BigEndian(head + 2, 2))};
    if (segment.marker == 0xDA || segment.marker == 0xD9 || segment.length < 2) return std::nullopt;
    if (visit(segment)) return segment;
    at += 2 + segment.length;
  }
  return std::nullopt;
}

std::optional<DeclaredSize> JpegFrameSize(std::FILE* file) {
  const auto frame = FindJpegSegment(file, [](const JpegSegment& s) { return IsFrameMarker(s.marker); });
  unsigned char fields[5];  // precision, height, width
  if (!frame || !ReadAt(file, frame->at + 4, fields, sizeof fields)) return std::nullopt;
  return DeclaredSize{BigEndian(fields + 3, 2), BigEndian(fields + 1, 2)};
}

// APP0 "JFIF": units (0 none, 1 per inch, 2 per centimetre), then the
// densities across and down.
int JfifResolution(std::FILE* file) {
  unsigned char fields[12];  // "JFIF\0", version, units, across, down
  const auto app0 = FindJpegSegment(file, [&](const JpegSegment& s) {
    return s.marker == 0xE0 && s.length >= 14 && ReadAt(file, s.at + 4, fields, sizeof fields) &&
           std::memcmp(fields, "JFIF", 5) == 0;
  });
  if (!app0) return 0;
  const std::uint32_t across = BigEndian(fields + 8, 2);
  if (across != BigEndian(fields + 10, 2)) return 0;
  if (fields[7] == 1) return static_cast<int>(across);
  if (fields[7] == 2) return static_cast<int>(across * 254 / 100);
  return 0;
}

// pHYs: pixels per unit across and down, and the unit (1 = metre). It
// comes before the picture data when at all.
int PngResolution(std::FILE* file) {
  unsigned char head[8];
  long at = 8;  // after the signature
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    if (!ReadAt(file, at, head, sizeof head)) return 0;
    const std::uint32_t length = BigEndian(head, 4);
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) return 0;
    if (std::memcmp(head + 4, "pHYs", 4) == 0) {
      unsigned char fields[9];
      if (length != 9 || !ReadAt(file, at + 8, fields, sizeof fields)) return 0;
      const std::uint32_t across = BigEndian(fields, 4);
      if (fields[8] != 1 || across != BigEndian(fields + 4, 4) || across > 100000000) return 0;
      return static_cast<int>((static_cast<std::uint64_t>(across) * 254 + 5000) / 10000);
    }
    if (length > 0x7FFFFFFF) return 0;
    at += 12 + static_cast<long>(length);  // length, type, data, CRC
  }
  return 0;
}

}  // namespace

std::optional<DeclaredSize> ReadDeclaredSize(const char* path) {
  File file = Open(path);
  if (!file) return std::nullopt;
  unsigned char head[26] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  switch (raster::DetectFileFormat(path)) {
    case raster::PictureFormat::Png:  // IHDR, the first chunk
      if (got < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return std::nullopt;
      return DeclaredSize{BigEndian(head + 16, 4), BigEndian(head + 20, 4)};
    case raster::PictureFormat::Gif:  // the logical screen
      if (got < 10) return std::nullopt;
      return DeclaredSize{LittleEndian(head + 6, 2), LittleEndian(head + 8, 2)};
    case raster::PictureFormat::Bmp: {  // the info header; a negative height is a top-down picture
      if (got < 26) return std::nullopt;
      const std::int64_t height = static_cast<std::int32_t>(LittleEndian(head + 22, 4));
      return DeclaredSize{static_cast<std::int32_t>(LittleEndian(head + 18, 4)), height < 0 ? -height : height};
    }
    case raster::PictureFormat::Jpeg:
      return JpegFrameSize(file.get());
    case raster::PictureFormat::Detect:
      break;
  }
  return std::nullopt;
}

int ReadDeclaredResolution(const char* path) {
  File file = Open(path);
  if (!file) return 0;
  switch (raster::DetectFileFormat(path)) {
    case raster::PictureFormat::Png:
      return PngResolution(file.get());
    case raster::PictureFormat::Jpeg:
      return JfifResolution(file.get());
    default:
      return 0;
  }
}

}  // namespace pelcor::app
