// The picture exports on a link with options: scaling to a width, the
// threshold, and error diffusion. Files take the route of every raster
// picture export (PrintPictureFile: arguments, then the link, then
// decoding); pixels from memory join it where the picture is sent. The
// whole picture is decoded and turned into dots before its first byte goes
// out, so a picture that cannot be decoded sends nothing.
#include <cstdint>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "raster/picture_commands.h"
#include "raster/picture_job.h"
#include "raster/picture_path.h"

namespace pelcor::raster {

namespace {

using commands::Guarded;

// The raster options of the picture exports: only `compact` is theirs, the
// bands being the picture options'. Null: plain.
std::optional<bool> CheckCompact(const ZqRasterOptions* raster) {
  if (raster == nullptr) return false;
  if (raster->compact != 0 && raster->compact != 1) return std::nullopt;
  return raster->compact == 1;
}

std::int32_t PrintFile(ZqLink* handle, const char* path, const ZqPictureOptions* options,
                       const ZqRasterOptions* raster) {
  const std::optional<PictureJob> job = CheckPictureOptions(options);
  const std::optional<bool> compact = CheckCompact(raster);
  if (!job || !compact || path == nullptr || !PictureFileExists(path)) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  return PictureResult(PrintPictureFile(*target.link, path, *job, *compact), PictureResults::kPicture);
}

std::int32_t PrintPixels(ZqLink* handle, const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
                         std::int32_t stride, const ZqPictureOptions* options, const ZqRasterOptions* raster) {
  const std::optional<PictureJob> job = CheckPictureOptions(options);
  const std::optional<bool> compact = CheckCompact(raster);
  if (!job || !compact || rgba == nullptr || width <= 0 || height <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  if (static_cast<std::int64_t>(stride) < static_cast<std::int64_t>(width) * 4) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr || !commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
  const LoadedPicture loaded = PixelsForJob(rgba, width, height, static_cast<std::size_t>(stride), *job);
  return PictureResult(SendPicture(*target.link, loaded, *job, *compact), PictureResults::kPicture);
}

}  // namespace

}  // namespace pelcor::raster

extern "C" {

int32_t ZqPrintPictureWith(ZqLink* link, const char* path, const ZqPictureOptions* options) {
  return pelcor::raster::Guarded([&] { return pelcor::raster::PrintFile(link, path, options, nullptr); });
}

int32_t ZqPrintPixels(ZqLink* link, const uint8_t* rgba, int32_t width, int32_t height, int32_t stride,
                      const ZqPictureOptions* options) {
  return pelcor::raster::Guarded(
      [&] { return pelcor::raster::PrintPixels(link, rgba, width, height, stride, options, nullptr); });
}

int32_t ZqPrintPictureRaster(ZqLink* link, const char* path, const ZqPictureOptions* options,
                             const ZqRasterOptions* raster) {
  return pelcor::raster::Guarded([&] { return pelcor::raster::PrintFile(link, path, options, raster); });
}

int32_t ZqPrintPixelsRaster(ZqLink* link, const uint8_t* rgba, int32_t width, int32_t height, int32_t stride,
                            const ZqPictureOptions* options, const ZqRasterOptions* raster) {
  return pelcor::raster::Guarded(
      [&] { return pelcor::raster::PrintPixels(link, rgba, width, height, stride, options, raster); });
}

}  // extern "C"
