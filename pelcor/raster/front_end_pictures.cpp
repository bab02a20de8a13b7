// The pictures of pelcor_front_end.h: the `pelcor` command's picture items
// and the printer application's picture jobs, on the library's decoders and
// raster encoder.
#include <cstddef>
#include <optional>
#include <utility>

#include "pelcor_front_end.h"
#include "raster/decoders/open_decoder.h"
#include "raster/picture_job.h"

namespace pelcor::front_end {

RasterPicture RasterPictureFile(const char* path, const ZqPictureOptions& options, bool compact) {
  RasterPicture result;
  std::optional<raster::PictureJob> job = raster::CheckPictureOptions(&options);
  if (!job) {
    result.problem = PictureProblem::kBadOptions;
    return result;
  }
  job->tall = raster::TallPicture::kInBands;
  // Loaded once: a picture too tall for one image is admitted from its
  // header and given its bands afterwards (BandHeightFor).
  const raster::LoadedPicture loaded = path != nullptr ? raster::LoadPictureForJob(path, *job) : raster::LoadedPicture{};
  if (loaded.sizeRefused) {
    result.problem = PictureProblem::kTooLarge;
  } else if (loaded.picture.Empty()) {
    result.problem = PictureProblem::kNotAPicture;
  } else {
    const raster::Picture& picture = loaded.picture;
    result.width = picture.Width();
    result.bytes = raster::RasterImageBytes(picture, raster::BandHeightFor(*job, picture, compact), compact);
  }
  return result;
}

namespace {

// A colour as grey (the usual 0.299, 0.587, 0.114 weights, in 256ths) or
// as red, green, blue.
void Store(unsigned red, unsigned green, unsigned blue, int depth, std::uint8_t* out) {
  if (depth == 1) {
    out[0] = static_cast<std::uint8_t>((red * 77u + green * 150u + blue * 29u + 128u) >> 8);
    return;
  }
  out[0] = static_cast<std::uint8_t>(red);
  out[1] = static_cast<std::uint8_t>(green);
  out[2] = static_cast<std::uint8_t>(blue);
}

// One decoded pixel (blue, green, red, alpha) over white.
void StoreOverWhite(const std::uint8_t* bgra, int depth, std::uint8_t* out) {
  const unsigned alpha = bgra[3];
  if (alpha == 255) {
    Store(bgra[2], bgra[1], bgra[0], depth, out);
    return;
  }
  auto over = [alpha](unsigned value) { return (value * alpha + 255u * (255u - alpha) + 127u) / 255u; };
  Store(over(bgra[2]), over(bgra[1]), over(bgra[0]), depth, out);
}

// The caller's buffer of width x height pixels, `depth` bytes each.
class PixelsOverWhite final : public raster::PixelSink {
 public:
  PixelsOverWhite(int width, int height, int depth, std::uint8_t* pixels)
      : width_(width), height_(height), depth_(depth), pixels_(pixels) {}

  // A whole decoded row: 4 bytes a pixel (blue, green, red, alpha), or 3
  // (red, green, blue) from decoders that spare opaque pictures the alpha.
  void PutRow(int y, const std::uint8_t* row, int bytesPerPixel) {
    std::uint8_t* out = Pixel(0, y);
    const auto step = static_cast<std::size_t>(depth_);
    if (bytesPerPixel == 3) {
      for (int x = 0; x < width_; ++x, row += 3, out += step) Store(row[0], row[1], row[2], depth_, out);
      return;
    }
    for (int x = 0; x < width_; ++x, row += 4, out += step) StoreOverWhite(row, depth_, out);
  }

  void Put(int y, int firstX, int step, const std::uint8_t* bgra, int count) override {
    if (y < 0 || y >= height_ || firstX < 0 || step < 1) return;
    for (int i = 0; i < count; ++i) {
      const std::int64_t x = firstX + std::int64_t{i} * step;
      if (x >= width_) return;
      StoreOverWhite(bgra + static_cast<std::size_t>(i) * 4, depth_, Pixel(static_cast<int>(x), y));
    }
  }

  void Fill(int y, raster::Colour colour) override {
    if (y < 0 || y >= height_) return;
    const std::uint8_t bgra[4] = {colour.blue, colour.green, colour.red, colour.alpha};
    for (int x = 0; x < width_; ++x) StoreOverWhite(bgra, depth_, Pixel(x, y));
  }

 private:
  std::uint8_t* Pixel(int x, int y) {
    return pixels_ + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
                         static_cast<std::size_t>(depth_);
  }

  int width_;
  int height_;
  int depth_;
  std::uint8_t* pixels_;
};

}  // namespace

struct PictureFile::Decoder {
  std::unique_ptr<raster::RowDecoder> rows;
};

PictureFile::PictureFile(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
PictureFile::~PictureFile() = default;

std::unique_ptr<PictureFile> PictureFile::Open(const char* path) {
  if (path == nullptr) return nullptr;
  auto decoder = std::make_unique<Decoder>();
  decoder->rows = raster::OpenDecoder(path, raster::PictureFormat::Detect);
  if (!decoder->rows) return nullptr;
  return std::unique_ptr<PictureFile>(new PictureFile(std::move(decoder)));
}

int PictureFile::Width() const { return decoder_->rows->Width(); }
int PictureFile::Height() const { return decoder_->rows->Height(); }
int PictureFile::PixelsPerInch() const { return decoder_->rows->PixelsPerInch(); }

// Pictures whose rows come out of order (interlaced ones) go straight into
// the buffer, pass by pass.
bool PictureFile::DecodeOverWhite(int depth, std::uint8_t* pixels, const std::function<bool()>& keepGoing) {
  raster::RowDecoder& decoder = *decoder_->rows;
  PixelsOverWhite buffer(decoder.Width(), decoder.Height(), depth, pixels);
  if (decoder.DecodesIntoSink()) return decoder.DecodeAll(buffer);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder.Width()) * 4);
  for (int y = 0; y < decoder.Height(); ++y) {
    if (!keepGoing() || !decoder.NextRow(row.data())) return false;
    buffer.PutRow(y, row.data(), decoder.BytesPerPixel());
  }
  return true;
}

}  // namespace pelcor::front_end
