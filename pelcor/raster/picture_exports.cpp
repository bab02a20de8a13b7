// The picture exports: raster bit images (GS v 0), whole or in bands, by
// the route every raster picture export takes (PrintPictureFile), and the
// NV bit-image definition (FS q).
//
// Every export tests its arguments and the file's existence, then the link,
// and only then decodes. A picture whose header gives a size that the
// command's 16-bit fields cannot carry is refused before any row is decoded.
// A picture is decoded and converted completely before its first byte goes
// out, so a file that cannot be decoded sends nothing at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/process_link.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "raster/one_bit.h"
#include "raster/picture.h"
#include "raster/picture_commands.h"
#include "raster/picture_job.h"
#include "raster/picture_loader.h"
#include "raster/picture_path.h"

namespace pelcor::raster {

namespace {

// The NV definition's size check, from the picture's width and height
// alone, so that it can be made on the file's header before decoding.
bool FitsNvImage(int width, int height) {
  const std::size_t yBytes = (static_cast<std::size_t>(height) + 7) / 8;
  return FitsCommand(RowBytes(width), yBytes, RowBytes(width) * yBytes * 8);
}

// No exception may reach a C caller: whatever escapes (memory running out
// above all) reports that the command was not carried out. The link's lock
// is held for the whole definition, so that no other caller's bytes land
// between its parts. (The raster exports hold it while they send:
// SendPicture.)
template <typename Body>
std::int32_t Guarded(Link& link, Body&& body) noexcept {
  try {
    const auto hold = commands::HoldLink(link);
    return body();
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

// The checks shared by every export: -3 for a null or missing path, -4
// without a link; 0 when the file may be decoded.
std::int32_t CheckPathAndLink(Link& link, const char* path) {
  if (path == nullptr || !PictureFileExists(path)) return ZQ_STATUS_INVALID_ARGUMENT;
  if (!commands::LinkIsOpen(link)) return ZQ_STATUS_NO_LINK;
  return ZQ_STATUS_OK;
}

// The raster picture as ZqprintRPicture (bandHeight 0) and the band
// exports print it: the plain threshold rule, plain commands. nullopt for a
// band height outside 0..65535.
std::optional<PictureJob> PlainJob(std::int32_t bandHeight) {
  const ZqPictureOptions plain{bandHeight, 0, ZQ_DITHER_THRESHOLD, kDarkBelow};
  return CheckPictureOptions(&plain);
}

// The route of every raster picture export (picture_commands.h), with the
// results of the whole-picture or the band exports.
std::int32_t PrintPlain(Link& link, const char* path, std::int32_t bandHeight) {
  const std::optional<PictureJob> job = PlainJob(bandHeight);
  if (!job) return ZQ_STATUS_INVALID_ARGUMENT;
  const PictureResults results = bandHeight == 0 ? PictureResults::kPicture : PictureResults::kBands;
  return PictureResult(PrintPictureFile(link, path, *job, false), results);
}

std::int32_t DefineNv(Link& link, const char* path) {
  if (const std::int32_t status = CheckPathAndLink(link, path); status != ZQ_STATUS_OK) return status;
  // Decoded and converted before the first byte: a definition broken off
  // half-way would leave the printer inside a command that replaces every
  // stored NV image.
  const LoadedPicture loaded = LoadPicture(path, PictureFormatFromPath(path), &FitsNvImage);
  if (loaded.sizeRefused) return ZQ_STATUS_INVALID_ARGUMENT;
  const Picture& picture = loaded.picture;
  if (picture.Empty()) return ZQ_STATUS_NOT_DONE;
  const std::size_t xBytes = picture.BytesPerRow();
  const std::size_t yBytes = (static_cast<std::size_t>(picture.Height()) + 7) / 8;
  if (!FitsCommand(xBytes, yBytes, xBytes * yBytes * 8)) return ZQ_STATUS_INVALID_ARGUMENT;
  const std::vector<std::uint8_t> columns = BuildNvColumns(picture);

  return SendNvDefinition(link, xBytes, yBytes, columns);
}

}  // namespace

}  // namespace pelcor::raster

extern "C" {

int32_t ZqprintRPicture(const char* path) {
  pelcor::Link& link = pelcor::ProcessLink();
  return pelcor::commands::Guarded([&] { return pelcor::raster::PrintPlain(link, path, 0); });
}

int32_t ZqprintRPictureBand(const char* path, int32_t bandHeight) {
  if (bandHeight < 1) return ZQ_STATUS_INVALID_ARGUMENT;  // 0 would be one image
  pelcor::Link& link = pelcor::ProcessLink();
  return pelcor::commands::Guarded([&] { return pelcor::raster::PrintPlain(link, path, bandHeight); });
}

int32_t ZqDefineNVPicture(const char* path) {
  pelcor::Link& link = pelcor::ProcessLink();
  return pelcor::raster::Guarded(link, [&] { return pelcor::raster::DefineNv(link, path); });
}

int32_t ZqPrintPicture(ZqLink* handle, const char* path, int32_t bandHeight) {
  if (bandHeight < 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const pelcor::ResolvedLink target = pelcor::ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  pelcor::Link& link = *target.link;
  return pelcor::commands::Guarded([&] { return pelcor::raster::PrintPlain(link, path, bandHeight); });
}

}  // extern "C"
