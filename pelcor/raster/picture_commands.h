#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/link.h"
#include "raster/picture.h"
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

// The picture's raster commands (picture_job.h's EmitRasterImages) on the
// link, each piece one write. 0, or -6 when a write failed or the picture
// is empty. The caller holds the link and has checked the sizes.
std::int32_t SendRasterImages(Link& link, const Picture& picture, int bandHeight, bool compact);

}  // namespace pelcor::raster
