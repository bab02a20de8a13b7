#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/link.h"
#include "raster/picture.h"
#include "raster/picture_job.h"
#include "raster/raster_encoder.h"

namespace pelcor::raster {

// The largest value of a 16-bit size field in a picture command header.
inline constexpr std::size_t kHeaderFieldLimit = kRasterFieldLimit;

// The bytes that a row of `width` dots takes in a picture command.
constexpr std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// Whether a command header can carry both size fields and its data fits one
// write.
bool FitsCommand(std::size_t xField, std::size_t yField, std::size_t dataBytes);

// The NV bit-image definition (FS q) of one picture: the command, its size
// in bytes across and down, then the picture's columns. 0 when everything
// went out whole, -6 otherwise. The caller holds the link and has checked
// the sizes.
std::int32_t SendNvDefinition(Link& link, std::size_t xBytes, std::size_t yBytes,
                              const std::vector<std::uint8_t>& columns);

// Sends the whole picture to the current link as one raster bit image
// (GS v 0: 8-byte header, then the rows). 0 when everything went out; -4
// without an open link; -3 when the header cannot hold the picture's size
// (more than 65535 bytes a row or 65535 rows); -6 for the empty picture, a
// link that went away, or a failed or short write.
std::int32_t SendRasterImage(const Picture& picture);
// The same on any link.
std::int32_t SendRasterImage(Link& link, const Picture& picture);

// ---- The one route of every raster picture export ------------------------

// How a raster picture job ended, before an export turns it into its result
// (PictureResult).
enum class PictureOutcome {
  kSent,
  kRefused,      // a null or missing path, options out of range
  kNoLink,       // no open link
  kTooLarge,     // the commands cannot carry the picture's size
  kUndecodable,  // nothing decoded: nothing was sent
  kNotSent,      // the link failed part-way
};

// The picture's raster commands on the link, the link held for all of them
// so that no other caller's bytes come between a header and its rows; each
// piece one write. The bands are BandHeightFor's.
PictureOutcome SendPicture(Link& link, const LoadedPicture& loaded, const PictureJob& job, bool compact);

// The picture file's job: the path, then the link, then decoding (the whole
// picture, before its first byte goes out), then SendPicture.
PictureOutcome PrintPictureFile(Link& link, const char* path, const PictureJob& job, bool compact);

// Which exports' results an outcome takes. The band exports (ZqprintRPictureBand,
// ZqPrintPicture with bands) have always counted a file that cannot be
// decoded as nothing to print (0); every other picture export says -6.
enum class PictureResults { kPicture, kBands };

// The export's status code (pelcor.h) for the outcome.
std::int32_t PictureResult(PictureOutcome outcome, PictureResults results);

}  // namespace pelcor::raster
