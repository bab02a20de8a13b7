#pragma once

#include <memory>

#include "raster/decoders/byte_source.h"
#include "raster/row_decoder.h"

namespace pelcor::raster {

// Opens the file and reads its header as `format` (Detect: recognised from
// the content). Null when the file cannot be opened, is not a picture of
// that format, or has dimensions of 0 or beyond kMaxDecodedBytes.
std::unique_ptr<RowDecoder> OpenDecoder(const char* path, PictureFormat format);

// The format that the file's first bytes announce; Detect when the file
// cannot be read or is none of the four.
PictureFormat DetectFileFormat(const char* path);

// The format that the first bytes of the source announce (Detect when none
// of the four); leaves the source at its start.
PictureFormat DetectFormat(ByteSource& source);

// OpenDecoder for pictures that are not files; the source decides where
// the bytes come from.
std::unique_ptr<RowDecoder> OpenDecoderFromSource(std::unique_ptr<ByteSource> source,
                                                  PictureFormat format);

}  // namespace pelcor::raster
