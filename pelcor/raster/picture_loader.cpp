// Kept apart from picture.cpp so that the conversion can be used, and tested,
// without linking the decoders.
#include "raster/picture.h"

namespace pelcor::raster {

Picture LoadPicture(const char* path, PictureFormat hint) {
  return LoadPictureWith(path, hint, &OpenDecoder);
}

}  // namespace pelcor::raster
