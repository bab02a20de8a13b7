#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "raster/row_decoder.h"

namespace pelcor::raster {

// A black (printed) dot: any of blue, green or red below 200. Alpha is not
// consulted, so a transparent pixel prints by its stored colour.
constexpr bool IsDarkPixel(const Colour& colour) {
  return colour.blue < 200 || colour.green < 200 || colour.red < 200;
}

// The format hint taken from the file name's extension (exact, case-sensitive
// "bmp"/"BMP", "jpg"/"JPG", "png"/"PNG", "gif"/"GIF"; anything else is Bmp).
// Both "/" and "\" separate folders, and GBK double-byte characters are
// stepped over whole so that a trail byte is never taken for "." or "\".
PictureFormat PictureFormatFromPath(const char* path);

// A decoded picture kept as one bit per dot (1 = dark), row-major, 8 dots a
// byte with the leftmost dot in the most significant bit and the unused bits
// at the end of each row 0: the layout of a raster bit image. Keeping bits
// instead of colours makes a long receipt 32 times smaller in memory.
class Picture {
 public:
  // The empty picture (0 x 0): what an undecodable file gives.
  Picture() = default;
  // A width x height picture whose dots are all light. Throws
  // std::invalid_argument for negative sizes.
  Picture(int width, int height, bool outsideDark = false);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::size_t BytesPerRow() const { return bytesPerRow_; }

  // Whether positions outside the picture print dark: the colour that the
  // file records as its background, else the bottom-left pixel's colour.
  bool OutsideDark() const { return outsideDark_; }
  void SetOutsideDark(bool dark) { outsideDark_ = dark; }

  const std::uint8_t* Row(int y) const { return bits_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }
  // Every row, one after the other: already the dot data of a raster bit
  // image of the whole picture.
  const std::uint8_t* Bits() const { return bits_.data(); }
  std::size_t BitsSize() const { return bits_.size(); }
  std::uint8_t* Row(int y) { return bits_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }

  // One dot; positions outside the picture answer OutsideDark().
  bool IsDark(int x, int y) const;
  void SetDark(int x, int y, bool dark);

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t bytesPerRow_ = 0;
  bool outsideDark_ = false;
  std::vector<std::uint8_t> bits_;
};

// The buffer that one decoded row of BGRA pixels is read into. It starts 4
// bytes past a 64-byte boundary on purpose: the SIMD colour conversion of
// libjpeg-turbo writes rows that start on a 16-byte boundary with
// non-temporal stores, which bypass the cache, so the packer reading the row
// right afterwards would wait for memory on every row. Off that boundary the
// row is written through the cache and is still there when it is packed.
class DecodedRow {
 public:
  explicit DecodedRow(int width);
  std::uint8_t* Data() { return data_; }

 private:
  static constexpr std::size_t kBoundary = 64;
  static constexpr std::size_t kPastBoundary = 4;
  std::vector<std::uint8_t> storage_;
  std::uint8_t* data_ = nullptr;
};

// No printer command carries rows of more than 65535 bytes: wider pictures
// are refused before anything is allocated for them, which also bounds the
// decoders' row buffers (a few MiB at most).
inline constexpr int kMaxPictureWidth = 65535 * 8;

// Reads every row of an opened decoder, packing each straight into the bit
// matrix (only one row of colour pixels exists at any time); a decoder whose
// rows come out of order puts its pixels straight into the dots. Empty when
// the decoder reports no size, is wider than kMaxPictureWidth, or a row
// turns out broken.
std::optional<Picture> ReadPicture(RowDecoder& decoder);

using DecoderOpener = std::function<std::unique_ptr<RowDecoder>(const char*, PictureFormat)>;
// The format that the file's first bytes announce (Detect when none).
using FormatDetector = std::function<PictureFormat(const char*)>;
// Whether a picture of this size can be used at all, decided from the
// header before any row is decoded.
using SizeCheck = std::function<bool(int width, int height)>;

// What the loader makes of a file.
struct LoadedPicture {
  Picture picture;           // the empty picture when nothing decoded
  bool sizeRefused = false;  // the header's size failed the SizeCheck: no row was decoded
};

// Decodes the file with the hint first. When that fails, the file is
// decoded once more only if its content names another format than the
// hint (a misnamed file); a file that failed as what it is stays failed.
// `open` and `detect` stand in for OpenDecoder and DetectFileFormat; an
// empty `admit` accepts every size.
LoadedPicture LoadPictureWith(const char* path, PictureFormat hint, const DecoderOpener& open,
                              const FormatDetector& detect, const SizeCheck& admit = {});

// LoadPictureWith the library's decoders.
LoadedPicture LoadPicture(const char* path, PictureFormat hint, const SizeCheck& admit);
Picture LoadPicture(const char* path, PictureFormat hint);

}  // namespace pelcor::raster
