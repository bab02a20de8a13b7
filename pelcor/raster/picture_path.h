#pragma once

#include "raster/row_decoder.h"

namespace pelcor::raster {

// The format hint taken from the file name's extension (exact, case-sensitive
// "bmp"/"BMP", "jpg"/"JPG", "png"/"PNG", "gif"/"GIF"; anything else is Bmp).
// Both "/" and "\" separate folders, and GBK double-byte characters are
// stepped over whole so that a trail byte is never taken for "." or "\".
PictureFormat PictureFormatFromPath(const char* path);

// Whether anything stands at the path: the picture exports refuse a missing
// file with -3 before they look at the link.
bool PictureFileExists(const char* path);

}  // namespace pelcor::raster
