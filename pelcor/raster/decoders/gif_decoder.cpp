// GIF through giflib's record-level calls, so that the size check comes
// before any pixel memory exists and only the first image is ever read.
//
// The picture is the logical screen (or, when the screen declares a size of
// 0, the first image's own size with the image at the top left). The first
// image sits at its offset and is clipped to the screen; pixels it does not
// cover take the background colour below, or opaque black when the file
// gives none. Pixel colours come from the image's local colour map, else the
// global one; an index beyond the map is black.
//
// Background: when the first image's graphics control extension names a
// transparent index, that entry's colour with alpha 0 (pixels of that index
// get the same); otherwise, when a global colour map exists, the screen's
// background entry (opaque).

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "raster/decoders/decoder_factories.h"
#include "raster/decoders/whole_picture_rows.h"

namespace pelcor::raster {
namespace {

int ReadFromSource(GifFileType* gif, GifByteType* buffer, int length) {
  if (length <= 0) return 0;
  auto* source = static_cast<ByteSource*>(gif->UserData);
  return static_cast<int>(source->Read(buffer, static_cast<std::size_t>(length)));
}

constexpr int kInterlaceStart[4] = {0, 4, 2, 1};
constexpr int kInterlaceStep[4] = {8, 8, 4, 2};

class GifDecoder final : public RowDecoder {
 public:
  explicit GifDecoder(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  ~GifDecoder() override {
    if (gif_ != nullptr) {
      int error = 0;
      DGifCloseFile(gif_, &error);
    }
  }
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  bool Open() {
    int error = 0;
    gif_ = DGifOpen(source_.get(), ReadFromSource, &error);
    if (gif_ == nullptr) return false;
    if (!FindFirstImage()) return false;
    const GifImageDesc& image = gif_->Image;
    std::int64_t width = gif_->SWidth;
    std::int64_t height = gif_->SHeight;
    frameLeft_ = image.Left;
    frameTop_ = image.Top;
    if (width == 0 || height == 0) {
      width = image.Width;
      height = image.Height;
      frameLeft_ = frameTop_ = 0;
    }
    if (!IsAcceptableSize(width, height)) return false;
    if (image.Width < 0 || image.Height < 0) return false;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    // The part of the image that lands on the screen; nothing else of it is
    // ever stored.
    visibleWidth_ = static_cast<int>(std::clamp<std::int64_t>(width_ - std::int64_t{frameLeft_}, 0, image.Width));
    visibleHeight_ = static_cast<int>(std::clamp<std::int64_t>(height_ - std::int64_t{frameTop_}, 0, image.Height));
    map_ = image.ColorMap != nullptr ? image.ColorMap : gif_->SColorMap;
    SetBackground();
    for (int index = 0; index < 256; ++index) Put(indexColours_.data(), index, PixelColour(index));
    return true;
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (gif_->Image.Interlace) return wholeRows_.Next(*this, bgra);
    if (failed_ || nextRow_ >= height_) return false;
    try {
      failed_ = !FillRow(bgra);
    } catch (const std::bad_alloc&) {
      failed_ = true;
    }
    if (!failed_) ++nextRow_;
    return !failed_;
  }

  // Always: rows that the image leaves uncovered are filled whole.
  bool DecodesIntoSink() const override { return true; }
  bool DecodeAll(PixelSink& sink) override;

 private:
  // Walks the records before the first image, keeping the last graphics
  // control extension seen; the image descriptor itself is read.
  bool FindFirstImage() {
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return false;
      if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif_) != GIF_ERROR;
      if (type != EXTENSION_RECORD_TYPE) return false;  // the file ends without an image
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        DGifExtensionToGCB(block[0], block + 1, &control_);
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
      }
    }
  }

  Colour MapColour(int index, std::uint8_t alpha) const {
    if (map_ == nullptr || index < 0 || index >= map_->ColorCount) return Colour{0, 0, 0, alpha};
    const GifColorType& c = map_->Colors[index];
    return Colour{c.Blue, c.Green, c.Red, alpha};
  }

  void SetBackground() {
    if (control_.TransparentColor != NO_TRANSPARENT_COLOR) {
      background_ = MapColour(control_.TransparentColor, 0);
    } else if (gif_->SColorMap != nullptr) {
      const ColorMapObject* global = gif_->SColorMap;
      const int index = gif_->SBackGroundColor;
      background_ = index < global->ColorCount
                        ? Colour{global->Colors[index].Blue, global->Colors[index].Green, global->Colors[index].Red, 255}
                        : Colour{0, 0, 0, 255};
    }
    uncovered_ = background_.value_or(Colour{0, 0, 0, 255});
  }

  Colour PixelColour(int index) const {
    return MapColour(index, index == control_.TransparentColor ? 0 : 255);
  }

  // One screen row of a straight image: the uncovered colour, then the
  // part of the image that falls on it. Image rows arrive in order, one per
  // screen row that they cover.
  bool FillRow(std::uint8_t* bgra) {
    const GifImageDesc& image = gif_->Image;
    const std::int64_t imageRow = static_cast<std::int64_t>(nextRow_) - frameTop_;
    if (image.Width == 0 || imageRow < 0 || imageRow >= visibleHeight_) {
      for (int x = 0; x < width_; ++x) Put(bgra, x, uncovered_);
      return true;
    }
    line_.resize(static_cast<std::size_t>(image.Width));
    if (DGifGetLine(gif_, line_.data(), image.Width) == GIF_ERROR) return false;
    ComposeRow(line_.data(), bgra);
    return true;
  }

  // A screen row that the image covers, from the image row's indices.
  void ComposeRow(const GifPixelType* indices, std::uint8_t* bgra) const {
    for (int x = 0; x < frameLeft_ && x < width_; ++x) Put(bgra, x, uncovered_);
    for (int i = 0; i < visibleWidth_; ++i) {
      const std::size_t x = static_cast<std::size_t>(frameLeft_) + static_cast<std::size_t>(i);
      std::memcpy(bgra + x * 4, indexColours_.data() + std::size_t{indices[i]} * 4, 4);
    }
    for (int x = std::max(0, frameLeft_ + visibleWidth_); x < width_; ++x) Put(bgra, x, uncovered_);
  }

  static void Put(std::uint8_t* bgra, int x, Colour c) {
    std::uint8_t* p = bgra + static_cast<std::size_t>(x) * 4;
    p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = c.alpha;
  }

  std::unique_ptr<ByteSource> source_;
  GifFileType* gif_ = nullptr;
  GraphicsControlBlock control_{0, false, 0, NO_TRANSPARENT_COLOR};
  const ColorMapObject* map_ = nullptr;
  Colour uncovered_;
  int frameLeft_ = 0;
  int frameTop_ = 0;
  int visibleWidth_ = 0;
  int visibleHeight_ = 0;
  bool decodedAll_ = false;
  int nextRow_ = 0;
  bool failed_ = false;
  std::vector<GifPixelType> line_;
  std::array<std::uint8_t, 256 * 4> indexColours_{};  // PixelColour of every index, as BGRA
  std::vector<std::uint8_t> screenRow_;
  WholePictureRows wholeRows_;           // interlaced images read by rows only
};

// Image rows, straight or in the four passes of an interlaced image, go
// to their screen rows in the sink; the screen rows that the image does
// not cover are filled with the uncovered colour whole. Reading stops
// once every visible row has come.
bool GifDecoder::DecodeAll(PixelSink& sink) {
  if (decodedAll_) return false;
  decodedAll_ = true;
  const GifImageDesc& image = gif_->Image;
  const int coveredTop = std::min(frameTop_, height_);
  const int coveredEnd = coveredTop + (image.Width == 0 ? 0 : visibleHeight_);
  for (int y = 0; y < height_; ++y) {
    if (y < coveredTop || y >= coveredEnd) sink.Fill(y, uncovered_);
  }
  if (coveredEnd == coveredTop) return true;
  try {
    line_.resize(static_cast<std::size_t>(image.Width));
    screenRow_.resize(static_cast<std::size_t>(width_) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int rowsMissing = visibleHeight_;
  const int passes = image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes && rowsMissing > 0; ++pass) {
    const int start = image.Interlace ? kInterlaceStart[pass] : 0;
    const int step = image.Interlace ? kInterlaceStep[pass] : 1;
    for (int y = start; y < image.Height && rowsMissing > 0; y += step) {
      if (DGifGetLine(gif_, line_.data(), image.Width) == GIF_ERROR) return false;
      if (y >= visibleHeight_) continue;
      ComposeRow(line_.data(), screenRow_.data());
      sink.Put(frameTop_ + y, 0, 1, screenRow_.data(), width_);
      --rowsMissing;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<RowDecoder> OpenGifDecoder(std::unique_ptr<ByteSource> source) {
  auto decoder = std::make_unique<GifDecoder>(std::move(source));
  if (!decoder->Open()) return nullptr;
  return decoder;
}

}  // namespace pelcor::raster
