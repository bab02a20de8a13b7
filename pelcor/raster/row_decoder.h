#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace pelcor::raster {

// The format hint handed to the loader; Detect recognises the format from
// the file's content.
enum class PictureFormat { Bmp, Gif, Jpeg, Png, Detect };

// One pixel as the decoders deliver it.
struct Colour {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// A picture whose decoded form (4 bytes a pixel) would pass this is refused
// before anything is allocated for it.
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;

// Where a decoder whose rows come out of order puts its pixels.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  // `count` pixels of blue, green, red, alpha (4 bytes each) for row y at
  // columns firstX, firstX + step, firstX + 2 * step, ...
  virtual void Put(int y, int firstX, int step, const std::uint8_t* bgra, int count) = 0;
  // Every pixel of row y in one colour.
  virtual void Fill(int y, Colour colour) = 0;
};

// A decoder positioned after the file's header: it hands out the picture's
// rows one at a time, top row first, so that no whole-picture buffer of
// colour pixels needs to exist.
class RowDecoder {
 public:
  virtual ~RowDecoder() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The background colour that the file records (GIF and PNG files that
  // declare a transparent or background colour); empty otherwise.
  const std::optional<Colour>& Background() const { return background_; }
  // The resolution that the file records (PNG pHYs, JPEG JFIF density), in
  // pixels per inch; 0 when it records none, none in a known unit, or
  // different ones across and down.
  int PixelsPerInch() const { return pixelsPerInch_; }

  // Decodes the next row into Width() pixels of blue, green, red, alpha
  // (4 bytes each), or of red, green, blue when BytesPerPixel() is 3; the
  // buffer must hold 4 bytes a pixel either way. False when the file turns
  // out to be broken; the picture then counts as not decodable.
  virtual bool NextRow(std::uint8_t* bgra) = 0;

  // 3 for decoders that spare opaque pictures the alpha byte and keep the
  // file's red, green, blue order (PNG files without transparency: libpng
  // then adds no filler and swaps nothing).
  virtual int BytesPerPixel() const { return 4; }
  // Asks for 4-byte rows whatever the picture; only before the first row.
  virtual void AskForFourByteRows() {}

  // True where the loader is to call DecodeAll instead of NextRow: for
  // pictures whose rows come out of order (interlaced PNG and GIF files,
  // run-length BMP streams), whose NextRow has to hold the whole picture in
  // colours first, and for pictures with rows that the file leaves to one
  // colour (the GIF screen around a small image, rows that a run-length
  // stream skips), which the sink fills at the cost of their dots rather
  // than pixel by pixel. Such a picture then costs no more memory than its
  // dots, and its rows of one colour cost nearly nothing.
  virtual bool DecodesIntoSink() const { return false; }
  // Decodes the whole picture into the sink, every row of it; false when
  // the file turns out to be broken, and for decoders that do not decode
  // into a sink.
  virtual bool DecodeAll(PixelSink&) { return false; }

 protected:
  int width_ = 0;
  int height_ = 0;
  std::optional<Colour> background_;
  int pixelsPerInch_ = 0;
};

}  // namespace pelcor::raster
