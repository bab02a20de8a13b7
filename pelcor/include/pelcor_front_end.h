#ifndef PELCOR_FRONT_END_H
#define PELCOR_FRONT_END_H

// The library's C++ interface for the project's own front ends (the `pelcor`
// command, the printer application): what they need beyond the C exports of
// pelcor.h, so that they never reach into the library's internals. It is
// neither installed nor exported from libpelcor.so; the front ends link the
// library's static form (pelcor_core).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pelcor.h"

namespace pelcor::front_end {

// ---- A picture file as raster commands (pelcor print) ---------------------

enum class PictureProblem {
  kNone,
  kBadOptions,   // options out of range (as ZqPrintPictureWith refuses them)
  kTooLarge,     // wider than a raster command carries
  kNotAPicture,  // missing, or not a BMP, JPEG, PNG or GIF that decodes
};

struct RasterPicture {
  PictureProblem problem = PictureProblem::kNone;
  int width = 0;  // dots across, after any scaling
  std::vector<std::uint8_t> bytes;
};

// The file decoded once under the options (as ZqPrintPictureRaster takes
// them) and encoded by the library's raster encoder, plain or compact: the
// bytes those exports send. Unlike them, a picture taller than one image
// carries (65535 rows) is not refused when options.bandHeight is 0: it goes
// out in plain bands of 1024 rows (the last filled with the picture's
// outside colour), or in compact commands of at most 65535 rows.
RasterPicture RasterPictureFile(const char* path, const ZqPictureOptions& options, bool compact);

// ---- A picture file's pixels (the printer application's picture jobs) ----

class PictureFile {
 public:
  // Opens the file by its content, whatever its name (BMP, JPEG, PNG, GIF),
  // and reads its header. Null when it cannot be read, is none of those,
  // is damaged in its header, or would take more than 1 GiB decoded.
  static std::unique_ptr<PictureFile> Open(const char* path);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  int Width() const;
  int Height() const;
  // The resolution the file records, in pixels per inch; 0 when none.
  int PixelsPerInch() const;

  // Decodes every pixel over white into `pixels`: Width() x Height() pixels
  // of `depth` bytes, row after row, 1 a grey level (0.299 R + 0.587 G +
  // 0.114 B), 3 red, green, blue. Pixels the file leaves out keep what the
  // buffer held. `keepGoing` is asked before each row of a picture decoded
  // row by row (interlaced ones are decoded in one go). False when the file
  // turns out broken or keepGoing said to stop.
  bool DecodeOverWhite(int depth, std::uint8_t* pixels, const std::function<bool()>& keepGoing);

 private:
  struct Decoder;
  explicit PictureFile(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace pelcor::front_end

#endif  // PELCOR_FRONT_END_H
