#include "raster/picture_path.h"

#include <sys/stat.h>

#include <string_view>

namespace pelcor::raster {

namespace {

// GBK lead bytes; the byte after one is its trail byte, whatever its value.
constexpr bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

constexpr bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The text after the last "." of the file-name part; empty without one.
std::string_view ExtensionOf(const char* path) {
  const char* extension = nullptr;
  const char* p = path;
  while (*p != '\0') {
    const auto byte = static_cast<unsigned char>(*p);
    if (IsLeadByte(byte) && p[1] != '\0') {
      p += 2;
      continue;
    }
    if (IsSeparator(*p)) extension = nullptr;
    if (*p == '.') extension = p + 1;
    ++p;
  }
  return extension == nullptr ? std::string_view() : std::string_view(extension);
}

}  // namespace

PictureFormat PictureFormatFromPath(const char* path) {
  if (path == nullptr) return PictureFormat::Bmp;
  const std::string_view extension = ExtensionOf(path);
  if (extension == "jpg" || extension == "JPG") return PictureFormat::Jpeg;
  if (extension == "png" || extension == "PNG") return PictureFormat::Png;
  if (extension == "gif" || extension == "GIF") return PictureFormat::Gif;
  return PictureFormat::Bmp;
}

bool PictureFileExists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

}  // namespace pelcor::raster
