// The picture exports: raster bit images (GS v 0), whole or in bands, and
// the NV bit-image definition (FS q).
//
// Every export tests its arguments and the file's existence, then the link,
// and only then decodes. A picture whose header gives a size that the
// command's 16-bit fields cannot carry is refused before any row is decoded.
// A picture is decoded and converted completely before its first byte goes
// out, so a file that cannot be decoded sends nothing at all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/command_frame.h"
#include "link/process_link.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "raster/one_bit.h"
#include "raster/picture.h"
#include "raster/picture_commands.h"
#include "raster/picture_loader.h"
#include "raster/picture_path.h"

namespace pelcor::raster {

namespace {

// The size checks of each command, from the picture's width and height
// alone, so that they can be made on the file's header before decoding.
bool FitsWholeRaster(int width, int height) {
  const std::size_t rows = static_cast<std::size_t>(height);
  return FitsCommand(RowBytes(width), rows, RowBytes(width) * rows);
}

bool FitsBandRows(int width, int) { return RowBytes(width) <= kHeaderFieldLimit; }

bool FitsNvImage(int width, int height) {
  const std::size_t yBytes = (static_cast<std::size_t>(height) + 7) / 8;
  return FitsCommand(RowBytes(width), yBytes, RowBytes(width) * yBytes * 8);
}

// No exception may reach a C caller: whatever escapes (memory running out
// above all) reports that the command was not carried out. The link's lock
// is held for the whole export, so that no other caller's bytes land
// between the parts of a picture.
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

std::int32_t PrintWhole(Link& link, const char* path) {
  if (const std::int32_t status = CheckPathAndLink(link, path); status != ZQ_STATUS_OK) return status;
  // A picture too large for the command is refused from its header, before
  // any of it is decoded.
  const LoadedPicture loaded = LoadPicture(path, PictureFormatFromPath(path), &FitsWholeRaster);
  if (loaded.sizeRefused) return ZQ_STATUS_INVALID_ARGUMENT;
  return SendRasterImage(link, loaded.picture);
}

std::int32_t PrintInBands(Link& link, const char* path, std::int32_t bandHeight) {
  if (bandHeight < 1 || static_cast<std::size_t>(bandHeight) > kHeaderFieldLimit) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  if (const std::int32_t status = CheckPathAndLink(link, path); status != ZQ_STATUS_OK) return status;
  const LoadedPicture loaded = LoadPicture(path, PictureFormatFromPath(path), &FitsBandRows);
  if (loaded.sizeRefused) return ZQ_STATUS_INVALID_ARGUMENT;
  const Picture& picture = loaded.picture;
  if (picture.Empty()) return ZQ_STATUS_OK;  // nothing to print

  const std::size_t bytesPerRow = picture.BytesPerRow();
  const auto rowsPerBand = static_cast<std::size_t>(bandHeight);
  if (!FitsCommand(bytesPerRow, rowsPerBand, bytesPerRow * rowsPerBand)) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  // The bands are built one at a time from the bits: the memory of a long
  // receipt is its bits plus one band, whatever its length.
  return SendRasterImages(link, picture, bandHeight, false);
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
  return pelcor::raster::Guarded(link, [&] { return pelcor::raster::PrintWhole(link, path); });
}

int32_t ZqprintRPictureBand(const char* path, int32_t bandHeight) {
  pelcor::Link& link = pelcor::ProcessLink();
  return pelcor::raster::Guarded(
      link, [&] { return pelcor::raster::PrintInBands(link, path, bandHeight); });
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
  return pelcor::raster::Guarded(link, [&] {
    return bandHeight == 0 ? pelcor::raster::PrintWhole(link, path)
                           : pelcor::raster::PrintInBands(link, path, bandHeight);
  });
}

}  // extern "C"
