// The picture exports on a link with options: scaling to a width, the
// threshold, and error diffusion. The checks come in the order of the other
// picture exports (arguments, then the link, then decoding), and the whole
// picture is decoded and turned into dots before its first byte goes out,
// so a picture that cannot be decoded sends nothing.
#include <cstdint>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "raster/picture_job.h"
#include "raster/picture_path.h"

namespace pelcor::raster {

namespace {

// Sends the picture's commands on the link, holding it for the whole job so
// that no other caller's bytes come between a header and its rows.
std::int32_t SendPicture(Link& link, const LoadedPicture& loaded, int bandHeight, bool compact) {
  if (loaded.sizeRefused) return ZQ_STATUS_INVALID_ARGUMENT;
  if (loaded.picture.Empty()) return ZQ_STATUS_NOT_DONE;
  const auto hold = commands::HoldLink(link);
  const bool sent = EmitRasterImages(
      loaded.picture, bandHeight,
      [&](const std::uint8_t* bytes, std::size_t length) {
        return commands::Send(link, bytes, static_cast<int>(length)) == ZQ_STATUS_OK;
      },
      compact);
  return sent ? ZQ_STATUS_OK : ZQ_STATUS_NOT_DONE;
}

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
  if (target.link == nullptr || !commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
  return SendPicture(*target.link, LoadPictureForJob(path, *job), job->bandHeight, *compact);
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
  return SendPicture(*target.link, loaded, job->bandHeight, *compact);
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
