#pragma once

#include "raster/picture.h"
#include "raster/picture_reading.h"

namespace pelcor::raster {

// LoadPictureWith the library's decoders.
LoadedPicture LoadPicture(const char* path, PictureFormat hint, const SizeCheck& admit);
Picture LoadPicture(const char* path, PictureFormat hint);

}  // namespace pelcor::raster
