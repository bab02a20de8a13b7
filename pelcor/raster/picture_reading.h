#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "raster/picture.h"
#include "raster/row_decoder.h"

namespace pelcor::raster {

// No printer command carries rows of more than 65535 bytes: wider pictures
// are refused before anything is allocated for them, which also bounds the
// decoders' row buffers (a few MiB at most).
inline constexpr int kMaxPictureWidth = 65535 * 8;

// Reads every row of an opened decoder, packing each straight into the bit
// matrix (only one row of colour pixels exists at any time); a decoder whose
// rows come out of order puts its pixels straight into the dots. Empty when
// the decoder reports no size, is wider than kMaxPictureWidth, or a row
// turns out broken.
std::optional<Picture> ReadPicture(RowDecoder& decoder);

using DecoderOpener = std::function<std::unique_ptr<RowDecoder>(const char*, PictureFormat)>;
// The format that the file's first bytes announce (Detect when none).
using FormatDetector = std::function<PictureFormat(const char*)>;
// Whether a picture of this size can be used at all, decided from the
// header before any row is decoded.
using SizeCheck = std::function<bool(int width, int height)>;

// What the loader makes of a file.
struct LoadedPicture {
  Picture picture;           // the empty picture when nothing decoded
  bool sizeRefused = false;  // the header's size failed the SizeCheck: no row was decoded
};

// Decodes the file with the hint first. When that fails, the file is
// decoded once more only if its content names another format than the
// hint (a misnamed file); a file that failed as what it is stays failed.
// `open` and `detect` stand in for OpenDecoder and DetectFileFormat; an
// empty `admit` accepts every size.
LoadedPicture LoadPictureWith(const char* path, PictureFormat hint, const DecoderOpener& open,
                              const FormatDetector& detect, const SizeCheck& admit = {});

}  // namespace pelcor::raster
