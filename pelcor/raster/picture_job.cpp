/*
 * Turns checked picture options into a one-bit picture, and that picture into raster bit-image
 * commands. CheckPictureOptions makes the job; LoadPictureForJob or PixelsForJob then reads a file
 * or RGBA memory through the job's shaping, while PictureFromMemory takes a width limit and size
 * check of its own instead of a job. BandHeightFor settles the bands from the job and the finished
 * picture, and EmitRasterImages hands the encoded pieces to a sink. A refused size comes back with
 * sizeRefused set and undecodable input as an empty picture, so callers can report them
 * differently.
 */
#include "raster/picture_job.h"

#include <limits>
#include <memory>

#include "raster/decoders/open_decoder.h"
#include "raster/one_bit.h"
#include "raster/picture_commands.h"
#include "raster/picture_loader.h"
#include "raster/picture_path.h"

namespace pelcor::raster {

namespace {

// From the header's (or the scaled) size alone: the rows fit the command,
// the height fits one image when there are no bands, and the picture's
// colour pixels fit the decoders' memory limit (a scaled picture is held
// whole while it is scaled).
SizeCheck SizeCheckFor(const PictureJob& job) {
  // Worked out here and captured by value, so the check holds no reference to the job.
  const bool oneImage = job.bandHeight == 0 && job.tall == TallPicture::kRefuse;
  return [oneImage](int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (RowBytes(width) > kHeaderFieldLimit) return false;
    if (oneImage && static_cast<std::size_t>(height) > kHeaderFieldLimit) return false;
    // Multiplied in 64 bits: the pixel count times four can pass 32 bits even within the row
    // limit.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 <= kMaxDecodedBytes;
  };
}

// Hands out rows of 8-bit RGBA held in memory, as the decoders' BGRA.
class MemoryRows final : public RowDecoder {
 public:
  // Borrows the pixels: they must stay valid until the last row is read.
  MemoryRows(const std::uint8_t* rgba, int width, int height, std::size_t stride)
      : rgba_(rgba), stride_(stride) {
    width_ = width;
    height_ = height;
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (row_ >= height_) return false;
    // Steps by the stride, so padding is skipped: with width 3 and stride 16, row 2 starts at byte
    // 32 and the last 4 bytes of each row go unread.
    const std::uint8_t* from = rgba_ + static_cast<std::size_t>(row_) * stride_;
    for (int x = 0; x < width_; ++x) {
      bgra[4 * x + 0] = from[4 * x + 2];
      bgra[4 * x + 1] = from[4 * x + 1];
      bgra[4 * x + 2] = from[4 * x + 0];
      bgra[4 * x + 3] = from[4 * x + 3];
    }
    ++row_;
    return true;
  }

 private:
  const std::uint8_t* rgba_;
  std::size_t stride_;
  int row_ = 0;
};

// The size judged is that of the decoder passed in, so after ShapeRows it is the shaped size, not
// the source's.
LoadedPicture Read(std::unique_ptr<RowDecoder> decoder, const SizeCheck& admit) {
  if (!decoder) return {};
  if (!admit(decoder->Width(), decoder->Height())) return LoadedPicture{Picture(), true};
  std::optional<Picture> picture = ReadPicture(*decoder);
  if (!picture) return {};
  return LoadedPicture{std::move(*picture), false};
}

}  // namespace

bool PictureJob::PlainThreshold() const {
  return shaping.fitWidth == 0 && shaping.rule == DotRule::Threshold && shaping.threshold == kDarkBelow;
}

std::optional<PictureJob> CheckPictureOptions(const ZqPictureOptions* options) {
  PictureJob job;
  if (options == nullptr) return job;
  if (options->bandHeight < 0 || static_cast<std::size_t>(options->bandHeight) > kHeaderFieldLimit) {
    return std::nullopt;
  }
  // The widest picture a raster command can carry.
  if (options->fitWidth < 0 || options->fitWidth > kMaxPictureWidth) return std::nullopt;
  switch (options->dither) {
    case ZQ_DITHER_THRESHOLD:
      // 0 prints nothing, 256 prints every dot: both are honest requests.
      if (options->threshold < 0 || options->threshold > 256) return std::nullopt;
      job.shaping.rule = DotRule::Threshold;
      break;
    case ZQ_DITHER_FLOYD_STEINBERG: job.shaping.rule = DotRule::FloydSteinberg; break;
    case ZQ_DITHER_ATKINSON: job.shaping.rule = DotRule::Atkinson; break;
    default: return std::nullopt;
  }
  job.bandHeight = options->bandHeight;
  job.shaping.fitWidth = options->fitWidth;
  job.shaping.threshold = options->threshold;
  return job;
}

LoadedPicture LoadPictureForJob(const char* path, const PictureJob& job) {
  const SizeCheck admit = SizeCheckFor(job);
  const PictureFormat hint = PictureFormatFromPath(path);
  if (job.PlainThreshold()) return LoadPicture(path, hint, admit);
  // A copy for the opener to keep, so it does not depend on the job's lifetime.
  const ShapingOptions shaping = job.shaping;
  const DecoderOpener open = [shaping](const char* file, PictureFormat format) {
    return ShapeRows(OpenDecoder(file, format), shaping);
  };
  return LoadPictureWith(path, hint, open, &DetectFileFormat, admit);
}

LoadedPicture PixelsForJob(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                           const PictureJob& job) {
  auto rows = std::make_unique<MemoryRows>(rgba, width, height, stride);
  return Read(ShapeRows(std::move(rows), job.shaping), SizeCheckFor(job));
}

LoadedPicture PictureFromMemory(const std::uint8_t* bytes, std::size_t size, PictureFormat format, int widestDots,
                                const SizeCheck& admit) {
  std::unique_ptr<RowDecoder> decoder = OpenDecoderFromSource(MakeMemorySource(bytes, size), format);
  if (!decoder) return {};
  // Judged before scaling: a picture too large as stated is refused even if widestDots would have
  // shrunk it.
  if (!admit(decoder->Width(), decoder->Height())) return LoadedPicture{Picture(), true};
  if (widestDots > 0 && decoder->Width() > widestDots) {
    ShapingOptions shaping;
    shaping.fitWidth = widestDots;
    decoder = ShapeRows(std::move(decoder), shaping);
  }
  // The caller's limit has already been applied, so only a size without dots is refused here.
  return Read(std::move(decoder), [](int width, int height) { return width > 0 && height > 0; });
}

// A plain kInBands job without bands and a picture 70000 rows high gives 1024, so 69 bands, the
// last holding 368 picture rows and 656 filled ones.
int BandHeightFor(const PictureJob& job, const Picture& picture, bool compact) {
  const bool tooTall = static_cast<std::size_t>(picture.Height()) > kHeaderFieldLimit;
  if (job.bandHeight == 0 && job.tall == TallPicture::kInBands && tooTall && !compact) return kBandOfATallPicture;
  return job.bandHeight;
}

bool EmitRasterImages(const Picture& picture, int bandHeight, const ByteSink& sink, bool compact) {
  if (picture.Empty() || bandHeight < 0) return false;
  // Rows below the picture take its outside colour; only real columns can
  // be dark.
  std::vector<std::uint8_t> outsideRow;
  // Asks for the single row just below the picture. It has to outlive EncodeRaster, because rows
  // only points to it.
  if (bandHeight > 0) BuildRasterRowsInto(picture, picture.Height(), 1, outsideRow);
  RasterRows rows{picture.Bits(), picture.BytesPerRow(), static_cast<std::size_t>(picture.Height()),
                  outsideRow.empty() ? nullptr : outsideRow.data()};
  return EncodeRaster(rows, RasterEncoding{static_cast<std::size_t>(bandHeight), compact}, sink);
}

std::vector<std::uint8_t> RasterImageBytes(const Picture& picture, int bandHeight, bool compact) {
  std::vector<std::uint8_t> bytes;
  // This sink accepts every piece, and an empty picture or negative band height leaves the result
  // empty.
  EmitRasterImages(
      picture, bandHeight,
      [&](const std::uint8_t* piece, std::size_t length) {
        bytes.insert(bytes.end(), piece, piece + length);
        return true;
      },
      compact);
  return bytes;
}

}  // namespace pelcor::raster
