#pragma once

#include <cstdint>

#include "link/link.h"
#include "raster/picture.h"

namespace pelcor::raster {

// Sends the whole picture to the current link as one raster bit image
// (GS v 0: 8-byte header, then the rows). 0 when everything went out; -4
// without an open link; -3 when the header cannot hold the picture's size
// (more than 65535 bytes a row or 65535 rows); -6 for the empty picture, a
// link that went away, or a failed or short write.
std::int32_t SendRasterImage(const Picture& picture);
// The same on any link.
std::int32_t SendRasterImage(Link& link, const Picture& picture);

}  // namespace pelcor::raster
