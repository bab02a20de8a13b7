// Windows and OS/2 bitmaps: the 12-byte core header, the OS/2 2.x header,
// BITMAPINFOHEADER and its V2 to V5 successors; 1, 4, 8, 16, 24 and 32 bits
// a pixel; uncompressed, RLE8, RLE4 and bit-field pixels.
//
// Alpha: a pixel's alpha comes from the file only when the file gives an
// alpha mask (BI_ALPHABITFIELDS, or BI_BITFIELDS with a V3 or later header
// whose alpha mask is not 0). Every other pixel is opaque (255), including
// the fourth byte of 32-bit BI_RGB pixels, which the format defines as
// unused and which many writers leave at 0.

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "raster/decoders/decoder_factories.h"
#include "raster/decoders/whole_picture_rows.h"

namespace pelcor::raster {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2MaxHeaderSize = 64;
constexpr std::uint32_t kV5HeaderSize = 124;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour channel of a bit-field pixel: where it sits and how to stretch
// its value to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t maximum = 0;  // largest value the channel can hold

  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    maximum = mask >> shift;  // gaps in a non-contiguous mask only lose precision
    maximum = (std::uint64_t{1} << std::bit_width(maximum)) - 1;
  }
  std::uint8_t Extract(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint64_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
  }
};

struct BmpLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive here; topDown tells the order
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = kRgb;
  std::uint64_t pixelOffset = 0;
  std::vector<Colour> palette;
  Channel red, green, blue, alpha;
};

bool IsInfoHeaderFamily(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Reads the palette that follows the headers. Its length is what the
// header announces, cut to the room left before the pixel data, so that a
// short palette never swallows pixel bytes.
bool ReadPalette(ByteSource& source, std::uint64_t start, int entrySize, std::uint32_t colorsUsed,
                 BmpLayout& layout) {
  if (layout.bitsPerPixel > 8) return true;
  std::uint64_t count = std::uint64_t{1} << layout.bitsPerPixel;
  if (colorsUsed != 0 && colorsUsed < count) count = colorsUsed;
  if (layout.pixelOffset >= start) {
    count = std::min<std::uint64_t>(count, (layout.pixelOffset - start) / entrySize);
  }
  std::uint8_t entries[256 * 4];
  if (!source.Seek(start) || !source.ReadExact(entries, count * entrySize)) return false;
  layout.palette.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entries + i * entrySize;
    layout.palette[i] = Colour{e[0], e[1], e[2], 255};
  }
  return true;
}

bool AcceptsDepth(int bits, std::uint32_t compression) {
  switch (compression) {
    case kRgb:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kRle8:
      return bits == 8;
    case kRle4:
      return bits == 4;
    case kBitFields:
    case kAlphaBitFields:
      return bits == 16 || bits == 32;
    default:
      return false;  // BI_JPEG, BI_PNG, OS/2 Huffman and RLE24 are not read
  }
}

// The masks of bit-field pixels: given after a 40-byte header, inside a V2
// or later header, or implied by the depth for BI_RGB.
bool SetUpMasks(ByteSource& source, std::uint32_t headerSize, const std::uint8_t* header,
                BmpLayout& layout) {
  if (layout.compression == kRgb) {
    if (layout.bitsPerPixel == 16) {
      layout.red = Channel(0x7C00), layout.green = Channel(0x03E0), layout.blue = Channel(0x001F);
    } else if (layout.bitsPerPixel == 32) {
      layout.red = Channel(0xFF0000), layout.green = Channel(0xFF00), layout.blue = Channel(0xFF);
    }
    return true;
  }
  if (layout.compression != kBitFields && layout.compression != kAlphaBitFields) return true;
  std::uint8_t masks[16] = {};
  bool hasAlpha = false;
  if (headerSize == kInfoHeaderSize) {
    hasAlpha = layout.compression == kAlphaBitFields;
    if (!source.Seek(kFileHeaderSize + kInfoHeaderSize) || !source.ReadExact(masks, hasAlpha ? 16 : 12)) {
      return false;
    }
  } else {
    std::memcpy(masks, header + 40, headerSize >= 56 ? 16 : 12);
    hasAlpha = headerSize >= 56;
  }
  layout.red = Channel(U32(masks));
  layout.green = Channel(U32(masks + 4));
  layout.blue = Channel(U32(masks + 8));
  if (hasAlpha) layout.alpha = Channel(U32(masks + 12));
  // Masks of nothing describe no picture at all.
  return layout.red.mask != 0 || layout.green.mask != 0 || layout.blue.mask != 0;
}

std::optional<BmpLayout> ReadLayout(ByteSource& source) {
  std::uint8_t fileHeader[kFileHeaderSize + 4];
  if (!source.Seek(0) || !source.ReadExact(fileHeader, sizeof fileHeader)) return std::nullopt;
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return std::nullopt;
  BmpLayout layout;
  layout.pixelOffset = U32(fileHeader + 10);
  const std::uint32_t headerSize = U32(fileHeader + 14);

  std::uint8_t header[kV5HeaderSize] = {};
  const bool core = headerSize == kCoreHeaderSize;
  const bool os2 = headerSize >= 16 && headerSize <= kOs2MaxHeaderSize && !IsInfoHeaderFamily(headerSize);
  if (!core && !os2 && !IsInfoHeaderFamily(headerSize)) return std::nullopt;
  if (!source.ReadExact(header + 4, headerSize - 4)) return std::nullopt;

  std::uint32_t colorsUsed = 0;
  if (core) {
    layout.width = U16(header + 4);
    layout.height = U16(header + 6);
    layout.bitsPerPixel = U16(header + 10);
  } else {
    // The OS/2 2.x header shares the first 40 bytes' layout; fields that a
    // shortened header leaves out read as 0.
    layout.width = static_cast<std::int32_t>(U32(header + 4));
    const std::int32_t height = static_cast<std::int32_t>(U32(header + 8));
    layout.topDown = height < 0;
    layout.height = layout.topDown ? -static_cast<std::int64_t>(height) : height;
    layout.bitsPerPixel = U16(header + 14);
    layout.compression = U32(header + 16);
    colorsUsed = U32(header + 32);
    // OS/2 gives 3 and 4 other meanings (Huffman, RLE24): refuse them.
    if (os2 && layout.compression > kRle4) return std::nullopt;
  }
  if (!IsAcceptableSize(layout.width, layout.height)) return std::nullopt;
  if (!AcceptsDepth(layout.bitsPerPixel, layout.compression)) return std::nullopt;
  const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
  if (rle && layout.topDown) return std::nullopt;  // RLE pictures are bottom-up only
  if (!SetUpMasks(source, headerSize, header, layout)) return std::nullopt;

  std::uint64_t paletteStart = kFileHeaderSize + headerSize;
  if (headerSize == kInfoHeaderSize && layout.compression == kBitFields) paletteStart += 12;
  if (headerSize == kInfoHeaderSize && layout.compression == kAlphaBitFields) paletteStart += 16;
  if (!ReadPalette(source, paletteStart, core ? 3 : 4, colorsUsed, layout)) return std::nullopt;
  if (layout.pixelOffset >= source.Size()) return std::nullopt;
  return layout;
}

class BmpDecoder final : public RowDecoder {
 public:
  BmpDecoder(std::unique_ptr<ByteSource> source, BmpLayout layout)
      : source_(std::move(source)), layout_(std::move(layout)) {
    width_ = static_cast<int>(layout_.width);
    height_ = static_cast<int>(layout_.height);
    const auto bits = static_cast<std::uint64_t>(layout_.width) * layout_.bitsPerPixel;
    rowBytes_ = (bits + 7) / 8;
    stride_ = (bits + 31) / 32 * 4;
  }

  bool IsRle() const { return layout_.compression == kRle8 || layout_.compression == kRle4; }

  // Every uncompressed row must lie inside the file; a file that claims
  // more rows than it holds is refused before any row buffer exists.
  bool PixelsFitInFile() const {
    if (IsRle()) return true;
    const std::uint64_t end = layout_.pixelOffset + stride_ * (layout_.height - 1) + rowBytes_;
    return end <= source_->Size();
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (IsRle()) return wholeRows_.Next(*this, bgra);
    if (failed_ || nextRow_ >= height_) return false;
    try {
      failed_ = !NextPlainRow(bgra);
    } catch (const std::bad_alloc&) {
      failed_ = true;
    }
    if (!failed_) ++nextRow_;
    return !failed_;
  }

  // Run-length streams jump: a delta moves on by rows and columns, and the
  // rows go bottom to top.
  bool DecodesIntoSink() const override { return IsRle(); }

  bool DecodeAll(PixelSink& sink) override {
    if (!IsRle() || decodedAll_) return false;
    decodedAll_ = true;
    try {
      return DecodeRle(sink);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  Colour PaletteColour(unsigned index) const {
    return index < layout_.palette.size() ? layout_.palette[index] : Colour{0, 0, 0, 255};
  }
  static void Put(std::uint8_t* bgra, std::int64_t x, Colour c) {
    std::uint8_t* p = bgra + x * 4;
    p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = c.alpha;
  }

  bool NextPlainRow(std::uint8_t* bgra) {
    // Rows sit at known offsets: read only the one asked for.
    const std::int64_t fileRow = layout_.topDown ? nextRow_ : layout_.height - 1 - nextRow_;
    row_.resize(rowBytes_);
    if (!source_->Seek(layout_.pixelOffset + stride_ * static_cast<std::uint64_t>(fileRow)) ||
        !source_->ReadExact(row_.data(), rowBytes_)) {
      return false;
    }
    const std::uint8_t* in = row_.data();
    const std::int64_t width = layout_.width;
    switch (layout_.bitsPerPixel) {
      case 1:
        for (std::int64_t x = 0; x < width; ++x) Put(bgra, x, PaletteColour((in[x / 8] >> (7 - x % 8)) & 1));
        break;
      case 4:
        for (std::int64_t x = 0; x < width; ++x) {
          Put(bgra, x, PaletteColour(x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F));
        }
        break;
      case 8:
        for (std::int64_t x = 0; x < width; ++x) Put(bgra, x, PaletteColour(in[x]));
        break;
      case 24:
        for (std::int64_t x = 0; x < width; ++x) Put(bgra, x, Colour{in[3 * x], in[3 * x + 1], in[3 * x + 2], 255});
        break;
      case 16:
        for (std::int64_t x = 0; x < width; ++x) Put(bgra, x, FieldColour(U16(in + 2 * x)));
        break;
      default:  // 32
        for (std::int64_t x = 0; x < width; ++x) Put(bgra, x, FieldColour(U32(in + 4 * x)));
        break;
    }
    return true;
  }

  Colour FieldColour(std::uint32_t pixel) const {
    const std::uint8_t a = layout_.alpha.mask != 0 ? layout_.alpha.Extract(pixel) : 255;
    return Colour{layout_.blue.Extract(pixel), layout_.green.Extract(pixel), layout_.red.Extract(pixel), a};
  }

  // Small buffered byte reader for the run-length stream.
  int NextByte() {
    if (bufferPos_ == bufferEnd_) {
      bufferEnd_ = source_->Read(buffer_, sizeof buffer_);
      bufferPos_ = 0;
      if (bufferEnd_ == 0) return -1;
    }
    return buffer_[bufferPos_++];
  }

  bool DecodeRle(PixelSink& sink);

  std::unique_ptr<ByteSource> source_;
  BmpLayout layout_;
  std::uint64_t rowBytes_ = 0;
  std::uint64_t stride_ = 0;
  int nextRow_ = 0;
  bool failed_ = false;  // a broken file stays broken
  std::vector<std::uint8_t> row_;
  bool decodedAll_ = false;
  WholePictureRows wholeRows_;  // RLE pictures read by rows only
  std::uint8_t buffer_[4096];
  std::size_t bufferPos_ = 0;
  std::size_t bufferEnd_ = 0;
};

// The palette indices of one file row of a run-length stream, handed to
// the sink as colours when the stream moves on to another row. Pixels that
// the stream skips keep index 0; rows that it skips are index 0 throughout.
class RleRows {
 public:
  RleRows(PixelSink& sink, const std::vector<Colour>& palette, std::int64_t width, std::int64_t height)
      : sink_(sink), palette_(palette), width_(width), height_(height),
        indices_(static_cast<std::size_t>(width), 0), bgra_(static_cast<std::size_t>(width) * 4) {}

  void Set(std::int64_t x, int index) {
    if (x < width_) indices_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
  }
  // Ends file row `from` and every row up to (not including) `to`; the
  // bottom file row is the picture's last.
  void FinishRows(std::int64_t from, std::int64_t to) {
    if (from >= height_) return;
    Flush(from);
    for (std::int64_t y = from + 1; y < to && y < height_; ++y) {
      sink_.Fill(static_cast<int>(height_ - 1 - y), Entry(0));
    }
  }

 private:
  Colour Entry(unsigned index) const {
    return index < palette_.size() ? palette_[index] : Colour{0, 0, 0, 255};
  }
  void Flush(std::int64_t fileRow) {
    for (std::size_t x = 0; x < indices_.size(); ++x) {
      const Colour c = Entry(indices_[x]);
      std::uint8_t* p = bgra_.data() + x * 4;
      p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = c.alpha;
    }
    sink_.Put(static_cast<int>(height_ - 1 - fileRow), 0, 1, bgra_.data(), static_cast<int>(width_));
    std::fill(indices_.begin(), indices_.end(), std::uint8_t{0});
  }

  PixelSink& sink_;
  const std::vector<Colour>& palette_;
  std::int64_t width_;
  std::int64_t height_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> bgra_;
};

// Decodes the run-length stream row by row into the sink. Each step
// consumes at least two bytes, so a hostile stream ends with the file.
bool BmpDecoder::DecodeRle(PixelSink& sink) {
  const std::int64_t width = layout_.width;
  const std::int64_t height = layout_.height;
  const bool four = layout_.compression == kRle4;
  if (!source_->Seek(layout_.pixelOffset)) return false;
  RleRows rows(sink, layout_.palette, width, height);
  std::int64_t x = 0;
  std::int64_t y = 0;  // file row: 0 is the bottom
  auto put = [&](int index) {
    rows.Set(x, index);
    ++x;
  };
  while (y < height) {
    const int count = NextByte();
    const int value = NextByte();
    if (value < 0) {
      // A stream that stops right after the last pixel of the top row lacks
      // only its end marker.
      if (y != height - 1 || x < width) return false;
      break;
    }
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
    } else if (value == 0) {  // end of line
      rows.FinishRows(y, y + 1);
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      const int dx = NextByte();
      const int dy = NextByte();
      if (dy < 0) return false;
      if (dy > 0) rows.FinishRows(y, y + dy);
      x += dx;
      y += dy;
    } else {  // absolute run of `value` pixels, padded to an even byte count
      const int bytes = four ? (value + 1) / 2 : value;
      for (int i = 0; i < bytes; ++i) {
        const int b = NextByte();
        if (b < 0) return false;
        if (four) {
          put(b >> 4);
          if (2 * i + 1 < value) put(b & 0x0F);
        } else {
          put(b);
        }
      }
      if (bytes % 2 != 0 && NextByte() < 0) return false;
    }
  }
  rows.FinishRows(y, height);  // the current row and every row the stream left out
  return true;
}

}  // namespace

std::unique_ptr<RowDecoder> OpenBmpDecoder(std::unique_ptr<ByteSource> source) {
  std::optional<BmpLayout> layout = ReadLayout(*source);
  if (!layout) return nullptr;
  auto decoder = std::make_unique<BmpDecoder>(std::move(source), std::move(*layout));
  if (!decoder->PixelsFitInFile()) return nullptr;
  return decoder;
}

}  // namespace pelcor::raster
