// PNG and JPEG jobs, read with pelcor's own picture decoders instead of
// PAPPL's. PAPPL 1.3's PNG reader never returns on a file that is not a
// whole PNG (a text file sent as image/png, a cut-off download): its log
// fills with read errors and the printer's queue stalls behind the job.
// pelcor's decoders refuse broken and hostile files (corrupt data, endless
// JPEG scans, absurd sizes) and recognise the content whatever the job
// claims, so a JPEG sent as image/png still prints.
//
// The decoded picture goes over white into a grey (or, for a colour raster,
// sRGB) buffer and through papplJobFilterImage, so scaling, positioning,
// dithering and copies stay PAPPL's, and the raster callbacks
// (raster_job.cpp) send it. A file that cannot be printed ends its job at
// once, with a reason and a message, before anything reaches the printer
// and before the job waits for it.
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "app.h"
#include "job_delivery.h"
#include "raster/decoders/open_decoder.h"

namespace pelcor::app {

namespace {

// PAPPL's limits for pictures (papplSystemGetMaxImageSize), which its own
// filters apply too.
struct ImageLimits {
  std::size_t bytes = 0;
  int width = 0;
  int height = 0;
};

ImageLimits LimitsOf(pappl_job_t* job) {
  ImageLimits limits;
  limits.bytes = papplSystemGetMaxImageSize(papplPrinterGetSystem(papplJobGetPrinter(job)), &limits.width, &limits.height);
  return limits;
}

bool Fits(int width, int height, int depth, const ImageLimits& limits) {
  if (width < 1 || height < 1 || width > limits.width || height > limits.height) return false;
  const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                     static_cast<std::uint64_t>(depth);
  return bytes <= limits.bytes;
}

// ---- Decoding over white -------------------------------------------------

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

// The picture's pixels, `depth` bytes each, row after row, white until
// decoded.
class PixelBuffer final : public raster::PixelSink {
 public:
  PixelBuffer(int width, int height, int depth)
      : width_(width), height_(height), depth_(depth),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(depth),
                0xFF) {}

  const unsigned char* Data() const { return pixels_.data(); }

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
    return pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
                                static_cast<std::size_t>(depth_);
  }

  int width_;
  int height_;
  int depth_;
  std::vector<std::uint8_t> pixels_;
};

// Every row of the picture into the buffer; false when the file turns out
// broken or the job is cancelled meanwhile. Pictures whose rows come out of
// order (interlaced ones) go straight into the buffer, pass by pass.
bool DecodeInto(pappl_job_t* job, raster::RowDecoder& decoder, PixelBuffer& buffer) {
  if (decoder.DecodesIntoSink()) return decoder.DecodeAll(buffer);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder.Width()) * 4);
  for (int y = 0; y < decoder.Height(); ++y) {
    if (papplJobIsCanceled(job) || !decoder.NextRow(row.data())) return false;
    buffer.PutRow(y, row.data(), decoder.BytesPerPixel());
  }
  return true;
}

// ---- The job's outcome ---------------------------------------------------

// The decoders open no file that is not a picture of theirs, is damaged
// in its header, or would take more than 1 GiB decoded.
bool RefuseUnreadable(pappl_job_t* job) {
  return RefuseJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                "The document is not a picture that can be read (or is far too large to print).");
}

// The picture's colours are known only once it is decoded; a printer that
// cannot print colour gets grey in any case.
bool PrinterPrintsColour(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  return (data.color_supported & PAPPL_COLOR_MODE_COLOR) != 0;
}

// The whole picture over white; empty once the job has been refused (or
// cancelled meanwhile). The size is checked before anything is allocated
// for the picture.
std::optional<PixelBuffer> DecodeOrRefuse(pappl_job_t* job, raster::RowDecoder& decoder, int depth) {
  if (!Fits(decoder.Width(), decoder.Height(), depth, LimitsOf(job))) {
    RefuseJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "The picture is too large to print.");
    return std::nullopt;
  }
  std::optional<PixelBuffer> buffer;
  try {
    buffer.emplace(decoder.Width(), decoder.Height(), depth);
  } catch (const std::bad_alloc&) {
    RefuseJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "Not enough memory for the picture.");
    return std::nullopt;
  }
  bool decoded = false;
  try {
    decoded = DecodeInto(job, decoder, *buffer);
  } catch (const std::exception&) {
    decoded = false;  // a decoder that gave up by throwing: the file counts as broken
  }
  if (decoded) return buffer;
  if (!papplJobIsCanceled(job)) RefuseJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "The picture file is damaged.");
  return std::nullopt;
}

// The picture, decoded (or refused) before the job waits for the printer,
// then laid out by PAPPL and sent through the raster callbacks, whole or
// again from its start (job_delivery.h).
bool DecodeAndDeliver(pappl_job_t* job, pappl_device_t* device) {
  const char* path = papplJobGetFilename(job);
  std::unique_ptr<raster::RowDecoder> decoder =
      path != nullptr ? raster::OpenDecoder(path, raster::PictureFormat::Detect) : nullptr;
  if (!decoder) return RefuseUnreadable(job);
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, PrinterPrintsColour(job));
  if (options == nullptr) return RefuseJob(job, PAPPL_JREASON_ERRORS_DETECTED, "Not enough memory for the job.");
  const int depth = options->header.cupsNumColors > 1 ? 3 : 1;
  bool printed = false;
  if (const std::optional<PixelBuffer> picture = DecodeOrRefuse(job, *decoder, depth)) {
    // The file's own resolution counts where the job asks for no scaling
    // (or for PAPPL's automatic choice), as with PAPPL's readers.
    const int ppi = decoder->PixelsPerInch();
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Picture of %dx%d at %d ppi read by pelcor's decoders.", decoder->Width(),
                decoder->Height(), ppi);
    const auto send = [&] {
      return papplJobFilterImage(job, device, options, picture->Data(), decoder->Width(), decoder->Height(), depth,
                                 ppi, false);
    };
    printed = DeliverWholeJob(job, device, send) == Delivery::kDelivered;
    DiscardRasterJobState(job);
  }
  papplJobDeletePrintOptions(options);
  return printed;
}

bool PrintPicture(pappl_job_t* job, pappl_device_t* device, void*) { return DecodeAndDeliver(job, device); }

}  // namespace

void RegisterPictureFilters(pappl_system_t* system) {
  // PAPPL looks for a filter to the driver's format before its own filters
  // to image/pwg-raster: these take PNG and JPEG jobs from PAPPL's.
  papplSystemAddMIMEFilter(system, "image/png", kRawFormat, PrintPicture, nullptr);
  papplSystemAddMIMEFilter(system, "image/jpeg", kRawFormat, PrintPicture, nullptr);
}

}  // namespace pelcor::app
