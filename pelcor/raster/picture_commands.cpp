// The bytes of the picture commands, written to a link.
#include "raster/picture_commands.h"

#include <algorithm>
#include <array>
#include <limits>

#include "commands/command_frame.h"
#include "escpos_bytes.h"
#include "link/process_link.h"
#include "link/link_access.h"
#include "pelcor.h"
#include "raster/picture_job.h"
#include "raster/picture_path.h"

namespace pelcor::raster {

namespace {

constexpr std::size_t kLargestWrite = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

std::uint8_t Low(std::size_t n) { return static_cast<std::uint8_t>(n & 0xFF); }
std::uint8_t High(std::size_t n) { return static_cast<std::uint8_t>((n >> 8) & 0xFF); }

// A command part straight to the link's port, which must still be open and
// must take every byte (the command frame's write).
bool WritePart(Link& link, const std::uint8_t* bytes, std::size_t length) {
  return commands::Send(link, bytes, static_cast<int>(length)) == ZQ_STATUS_OK;
}

// The dot data, as the data export writes it; it must go out whole.
bool WriteData(Link& link, const std::uint8_t* data, std::size_t size) {
  const auto length = static_cast<std::int32_t>(size);
  return WriteLink(link, data, length, kWriteTimeoutMs) == length;
}

// Each piece of the encoding as one write that must go out whole.
bool WriteRasterCommands(Link& link, const Picture& picture, int bandHeight, bool compact) {
  return EmitRasterImages(
      picture, bandHeight, [&](const std::uint8_t* bytes, std::size_t length) { return WriteData(link, bytes, length); },
      compact);
}

// Whether the commands can carry the picture in bands of bandHeight rows
// (0: as many rows a command as its header carries).
bool FitsRaster(const Picture& picture, int bandHeight) {
  const std::size_t bytesPerRow = picture.BytesPerRow();
  const std::size_t rows = bandHeight == 0 ? std::min(static_cast<std::size_t>(picture.Height()), kHeaderFieldLimit)
                                           : static_cast<std::size_t>(bandHeight);
  return FitsCommand(bytesPerRow, rows, bytesPerRow * rows);
}

}  // namespace

bool FitsCommand(std::size_t xField, std::size_t yField, std::size_t dataBytes) {
  return xField <= kHeaderFieldLimit && yField <= kHeaderFieldLimit && dataBytes <= kLargestWrite;
}

std::int32_t SendNvDefinition(Link& link, std::size_t xBytes, std::size_t yBytes,
                              const std::vector<std::uint8_t>& columns) {
  const std::array<std::uint8_t, 3> command = {escpos::kFs, escpos::fs::kDefineNvImages, 0x01};  // one image
  const std::array<std::uint8_t, 4> size = {Low(xBytes), High(xBytes), Low(yBytes), High(yBytes)};
  if (!WritePart(link, command.data(), command.size())) return ZQ_STATUS_NOT_DONE;
  if (!WritePart(link, size.data(), size.size())) return ZQ_STATUS_NOT_DONE;
  if (!WriteData(link, columns.data(), columns.size())) return ZQ_STATUS_NOT_DONE;
  return ZQ_STATUS_OK;
}

std::int32_t SendRasterImage(const Picture& picture) { return SendRasterImage(ProcessLink(), picture); }

std::int32_t SendRasterImage(Link& link, const Picture& picture) {
  const auto hold = commands::HoldLink(link);
  if (!commands::LinkIsOpen(link)) return ZQ_STATUS_NO_LINK;
  if (picture.Empty()) return ZQ_STATUS_NOT_DONE;
  const std::size_t bytesPerRow = picture.BytesPerRow();
  const auto height = static_cast<std::size_t>(picture.Height());
  if (!FitsCommand(bytesPerRow, height, bytesPerRow * height)) return ZQ_STATUS_INVALID_ARGUMENT;
  // The picture's bits are the rows of the command as they stand: they go
  // out from where they are, with no second copy of the picture.
  return WriteRasterCommands(link, picture, 0, false) ? ZQ_STATUS_OK : ZQ_STATUS_NOT_DONE;
}

PictureOutcome SendPicture(Link& link, const LoadedPicture& loaded, const PictureJob& job, bool compact) {
  if (loaded.sizeRefused) return PictureOutcome::kTooLarge;
  const Picture& picture = loaded.picture;
  if (picture.Empty()) return PictureOutcome::kUndecodable;
  const int bandHeight = BandHeightFor(job, picture, compact);
  if (!FitsRaster(picture, bandHeight)) return PictureOutcome::kTooLarge;
  const auto hold = commands::HoldLink(link);
  return WriteRasterCommands(link, picture, bandHeight, compact) ? PictureOutcome::kSent : PictureOutcome::kNotSent;
}

PictureOutcome PrintPictureFile(Link& link, const char* path, const PictureJob& job, bool compact) {
  if (path == nullptr || !PictureFileExists(path)) return PictureOutcome::kRefused;
  if (!commands::LinkIsOpen(link)) return PictureOutcome::kNoLink;
  return SendPicture(link, LoadPictureForJob(path, job), job, compact);
}

std::int32_t PictureResult(PictureOutcome outcome, PictureResults results) {
  switch (outcome) {
    case PictureOutcome::kSent: return ZQ_STATUS_OK;
    case PictureOutcome::kRefused:
    case PictureOutcome::kTooLarge: return ZQ_STATUS_INVALID_ARGUMENT;
    case PictureOutcome::kNoLink: return ZQ_STATUS_NO_LINK;
    case PictureOutcome::kUndecodable: return results == PictureResults::kBands ? ZQ_STATUS_OK : ZQ_STATUS_NOT_DONE;
    case PictureOutcome::kNotSent: return ZQ_STATUS_NOT_DONE;
  }
  return ZQ_STATUS_NOT_DONE;
}

}  // namespace pelcor::raster
