// Kept apart from picture_reading.cpp so that the conversion can be used,
// and tested, without linking the decoders.
#include "raster/picture_loader.h"

#include "raster/decoders/open_decoder.h"

namespace pelcor::raster {

LoadedPicture LoadPicture(const char* path, PictureFormat hint, const SizeCheck& admit) {
  return LoadPictureWith(path, hint, &OpenDecoder, &DetectFileFormat, admit);
}

Picture LoadPicture(const char* path, PictureFormat hint) {
  return LoadPicture(path, hint, SizeCheck()).picture;
}

}  // namespace pelcor::raster
