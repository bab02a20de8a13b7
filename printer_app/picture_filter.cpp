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
#include "pelcor_front_end.h"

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

// The picture's pixels, `depth` bytes each, row after row, white until
// decoded.
class PixelBuffer {
 public:
  PixelBuffer(int width, int height, int depth)
      : pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(depth),
                0xFF) {}

  const unsigned char* Data() const { return pixels_.data(); }
  std::uint8_t* Data() { return pixels_.data(); }

 private:
  std::vector<std::uint8_t> pixels_;
};

// Every row of the picture into the buffer; false when the file turns out
// broken or the job is cancelled meanwhile.
bool DecodeInto(pappl_job_t* job, front_end::PictureFile& picture, PixelBuffer& buffer, int depth) {
  return picture.DecodeOverWhite(depth, buffer.Data(), [job] { return !papplJobIsCanceled(job); });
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
std::optional<PixelBuffer> DecodeOrRefuse(pappl_job_t* job, front_end::PictureFile& decoder, int depth) {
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
    decoded = DecodeInto(job, decoder, *buffer, depth);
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
  std::unique_ptr<front_end::PictureFile> decoder = front_end::PictureFile::Open(path);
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
