#pragma once

#include <cstdint>
#include <vector>

#include "raster/row_decoder.h"

namespace pelcor::raster {

// NextRow for decoders whose rows come out of order: the first call decodes
// the whole picture in colours (4 bytes a pixel, within kMaxDecodedBytes),
// and the rows are then handed out from it. Only callers that need the
// colours themselves come here (the decoder tests); the loader takes
// DecodeAll and never holds more than the dots.
class WholePictureRows final : public PixelSink {
 public:
  bool Next(RowDecoder& decoder, std::uint8_t* bgra);

  void Put(int y, int firstX, int step, const std::uint8_t* bgra, int count) override;
  void Fill(int y, Colour colour) override;

 private:
  std::uint8_t* Pixel(int x, int y);

  int width_ = 0;
  int height_ = 0;
  int nextRow_ = 0;
  bool decoded_ = false;
  bool failed_ = false;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace pelcor::raster
