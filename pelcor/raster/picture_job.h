#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pelcor.h"
#include "raster/dot_shaping.h"
#include "raster/picture.h"
#include "raster/picture_reading.h"
#include "raster/raster_encoder.h"

namespace pelcor::raster {

// Rows a band of a picture too tall for one raster image, where the job
// lets such a picture go out in bands (TallPicture::kInBands).
inline constexpr int kBandOfATallPicture = 1024;

// What a job without bands does with a picture taller than one raster
// image carries (65535 rows): the exports refuse it, as documented; the
// `pelcor` command sends it in plain bands of kBandOfATallPicture rows.
enum class TallPicture { kRefuse, kInBands };

// A picture job as the C caller describes it in ZqPictureOptions, checked.
struct PictureJob {
  int bandHeight = 0;  // 0: one raster bit image
  ShapingOptions shaping;
  TallPicture tall = TallPicture::kRefuse;
  // True when nothing differs from today's rule (threshold 200, no
  // scaling): the picture is then read exactly as ZqprintRPicture reads it.
  bool PlainThreshold() const;
};

// The options checked: nullopt when a field is out of range. Null options
// are one image, threshold 200, the picture's own size.
std::optional<PictureJob> CheckPictureOptions(const ZqPictureOptions* options);

// The picture file decoded under the job's options (format from the name,
// a misnamed file decoded by its content, as the other picture exports do).
// A size that the job's commands cannot carry is refused from the header.
LoadedPicture LoadPictureForJob(const char* path, const PictureJob& job);

// 8-bit RGBA rows from memory under the job's options; the stride is the
// distance in bytes between the starts of two rows.
LoadedPicture PixelsForJob(const std::uint8_t* rgba, int width, int height, std::size_t stride,
                           const PictureJob& job);

// A picture file held in memory (a PNG inside a receipt's markup), decoded
// as `format` with the library's decoders. `admit` judges the size the
// header states, before any row is decoded (sizeRefused when it fails); a
// picture wider than `widestDots` is then scaled down to that width,
// keeping its aspect. The bytes need to live only during the call.
LoadedPicture PictureFromMemory(const std::uint8_t* bytes, std::size_t size, PictureFormat format, int widestDots,
                                const SizeCheck& admit);

// The band height the picture's commands take: the job's, or for a picture
// too tall for one image in a job that allows it, kBandOfATallPicture
// (plain only: compact commands stop at 65535 rows by themselves and feed
// white rows rather than fill them).
int BandHeightFor(const PictureJob& job, const Picture& picture, bool compact);

// The raster bit-image commands (GS v 0) of a picture: one image when
// bandHeight is 0, else bands of bandHeight rows, the last one filled up
// with the picture's outside colour; compact as raster_encoder.h says when
// asked. Plain commands go out as their 8-byte header and then their rows.
// False when the sink refused a piece or the picture is empty.
bool EmitRasterImages(const Picture& picture, int bandHeight, const ByteSink& sink, bool compact = false);

// The same commands collected in memory.
std::vector<std::uint8_t> RasterImageBytes(const Picture& picture, int bandHeight, bool compact = false);

}  // namespace pelcor::raster
