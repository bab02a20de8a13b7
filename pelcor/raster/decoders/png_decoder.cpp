// PNG through libpng. Non-interlaced files are read one row at a time
// straight into the caller's row. Interlaced files come as seven passes of
// narrower pictures: each pass row goes to its place in the sink (for the
// loader, straight into the dots), so the whole picture never exists in
// colours. libpng is told to deliver 8-bit blue, green, red, alpha whatever
// the file's colour type and depth.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

#include "raster/decoders/decoder_factories.h"
#include "raster/decoders/whole_picture_rows.h"
#include "raster/row_packer.h"

namespace pelcor::raster {
namespace {

constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;  // text and profile chunks

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep data, size_t length) {
  auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
  if (!source->ReadExact(data, length)) png_error(png, "file ends early");
}

// The functions below call into libpng, which answers an error with a
// longjmp back to their setjmp: none of them holds an object with a
// destructor.
bool ReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Without libpng's interlace handling, an interlaced file's rows come out
// pass by pass, each pass row holding only that pass's pixels. Opaque
// pictures may come as 3-byte pixels in the file's own order, red, green,
// blue: an alpha filler and a swap of red and blue would cost a pass over
// every pixel, and deciding a dot does not depend on the order.
bool StartRows(png_structp png, png_infop info, bool fourBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);       // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);     // 16-bit samples to 8, rounded
  png_set_gray_to_rgb(png);
  if (fourBytes) {
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only where no alpha came from the file
  }
  png_read_update_info(png, info);
  return true;
}

bool ReadOneRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

// A sample of `depth` bits stretched to 0..255.
std::uint8_t To8Bits(unsigned value, int depth) {
  if (depth == 16) return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
  if (depth == 8) return static_cast<std::uint8_t>(value);
  const unsigned maximum = (1u << depth) - 1;
  return static_cast<std::uint8_t>((std::min(value, maximum) * 255u) / maximum);
}

class PngDecoder final : public RowDecoder {
 public:
  explicit PngDecoder(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  ~PngDecoder() override {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  bool Open() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png_ == nullptr) return false;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return false;
    png_set_read_fn(png_, source_.get(), ReadFromSource);
    // The size rule below decides, not libpng's default million-pixel cap.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png_, kMaxChunkBytes);
    if (!ReadInfo(png_, info_)) return false;
    const auto width = static_cast<std::int64_t>(png_get_image_width(png_, info_));
    const auto height = static_cast<std::int64_t>(png_get_image_height(png_, info_));
    if (!IsAcceptableSize(width, height)) return false;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    interlaced_ = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
    // The sink takes 4-byte pixels; so do pictures with alpha or tRNS.
    const bool hasAlpha = (png_get_color_type(png_, info_) & PNG_COLOR_MASK_ALPHA) != 0 ||
                          png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    threeBytes_ = !interlaced_ && !hasAlpha && RgbPackingIsFast();
    background_ = FileBackground();
    pixelsPerInch_ = FileResolution();
    return true;
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (interlaced_) return wholeRows_.Next(*this, bgra);
    if (failed_ || nextRow_ >= height_) return false;
    if (nextRow_ == 0) failed_ = !Start();
    if (!failed_) failed_ = !ReadOneRow(png_, bgra);
    if (!failed_) ++nextRow_;
    return !failed_;
  }

  bool DecodesIntoSink() const override { return interlaced_; }
  int BytesPerPixel() const override { return threeBytes_ ? 3 : 4; }
  void AskForFourByteRows() override {
    if (!started_) threeBytes_ = false;
  }

  // The seven passes in turn; each pass row lands on its own row and
  // columns of the picture. Passes that a small picture leaves empty are
  // not in the file.
  bool DecodeAll(PixelSink& sink) override {
    if (!interlaced_ || started_) return false;
    if (!Start()) return false;
    try {
      passRow_.resize(static_cast<std::size_t>(width_) * 4);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const auto width = static_cast<png_uint_32>(width_);
    const auto height = static_cast<png_uint_32>(height_);
    for (int pass = 0; pass < 7; ++pass) {
      const auto columns = static_cast<int>(PNG_PASS_COLS(width, pass));
      const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
      if (columns == 0 || rows == 0) continue;
      for (png_uint_32 r = 0; r < rows; ++r) {
        if (!ReadOneRow(png_, passRow_.data())) return false;
        sink.Put(static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pass)), static_cast<int>(PNG_PASS_START_COL(pass)),
                 1 << PNG_PASS_COL_SHIFT(pass), passRow_.data(), columns);
      }
    }
    return true;
  }

 private:
  bool Start() {
    started_ = true;
    if (!StartRows(png_, info_, !threeBytes_)) return false;
    return png_get_rowbytes(png_, info_) == static_cast<std::size_t>(width_) * static_cast<std::size_t>(BytesPerPixel());
  }

  // pHYs counts pixels per metre.
  int FileResolution() const {
    png_uint_32 across = 0;
    png_uint_32 down = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png_, info_, &across, &down, &unit) == 0) return 0;
    if (unit != PNG_RESOLUTION_METER || across != down || across > 100000000) return 0;
    return static_cast<int>((std::uint64_t{across} * 254 + 5000) / 10000);
  }

  // bKGD when the file has it (opaque); otherwise the colour that tRNS
  // declares transparent (alpha 0): the gray or RGB value, or for a palette
  // the first entry whose alpha is 0.
  std::optional<Colour> FileBackground() const {
    const int type = png_get_color_type(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_get_PLTE(png_, info_, &palette, &paletteSize);
    auto paletteColour = [&](unsigned index, std::uint8_t alpha) {
      if (palette == nullptr || index >= static_cast<unsigned>(paletteSize)) return Colour{0, 0, 0, alpha};
      return Colour{palette[index].blue, palette[index].green, palette[index].red, alpha};
    };
    auto sampleColour = [&](const png_color_16& c, std::uint8_t alpha) {
      if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        const std::uint8_t g = To8Bits(c.gray, depth);
        return Colour{g, g, g, alpha};
      }
      return Colour{To8Bits(c.blue, depth), To8Bits(c.green, depth), To8Bits(c.red, depth), alpha};
    };

    png_color_16p background = nullptr;
    if (png_get_bKGD(png_, info_, &background) != 0 && background != nullptr) {
      if (type == PNG_COLOR_TYPE_PALETTE) return paletteColour(background->index, 255);
      return sampleColour(*background, 255);
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p transparent = nullptr;
    if (png_get_tRNS(png_, info_, &alphas, &alphaCount, &transparent) == 0) return std::nullopt;
    if (type == PNG_COLOR_TYPE_PALETTE) {
      for (int i = 0; alphas != nullptr && i < alphaCount; ++i) {
        if (alphas[i] == 0) return paletteColour(static_cast<unsigned>(i), 0);
      }
      return std::nullopt;
    }
    if (transparent == nullptr) return std::nullopt;
    return sampleColour(*transparent, 0);
  }

  std::unique_ptr<ByteSource> source_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool interlaced_ = false;
  bool threeBytes_ = false;
  bool started_ = false;
  bool failed_ = false;
  int nextRow_ = 0;
  std::vector<std::uint8_t> passRow_;  // interlaced files only
  WholePictureRows wholeRows_;         // interlaced files read by rows only
};

}  // namespace

std::unique_ptr<RowDecoder> OpenPngDecoder(std::unique_ptr<ByteSource> source) {
  auto decoder = std::make_unique<PngDecoder>(std::move(source));
  if (!decoder->Open()) return nullptr;
  return decoder;
}

}  // namespace pelcor::raster
