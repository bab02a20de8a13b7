#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "raster/decoders/open_decoder.h"
#include "raster/row_decoder.h"

namespace pelcor::raster {
// Lets GoogleTest print colours in failure messages.
void PrintTo(const Colour& colour, std::ostream* out);
}  // namespace pelcor::raster

namespace pelcor::test {

using raster::Colour;
using raster::PictureFormat;
using Bytes = std::vector<std::uint8_t>;

// Everything a decoder handed out for one file.
struct DecodedPicture {
  bool opened = false;    // the decoder accepted the header
  bool complete = false;  // and then delivered every row
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;  // rows top first, as far as they came
  std::optional<Colour> background;

  Colour At(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
  // Failed cleanly: refused at the header or stopped by a false row.
  bool Refused() const { return !opened || !complete; }
};

// Decodes with the real file entry point, OpenDecoder.
DecodedPicture DecodeFile(const std::string& path, PictureFormat format = PictureFormat::Detect);
// Decodes bytes held in memory, through the entry point the fuzzer uses.
DecodedPicture DecodeBytes(const Bytes& bytes, PictureFormat format = PictureFormat::Detect);

std::string FixturePath(const std::string& name);
Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// Little-endian field surgery on file images.
void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// ImageMagick's "txt:" pixel listing of a fixture (made by make-fixtures.sh).
struct Listing {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<Colour> pixels;
};
Listing ReadListing(const std::string& path);

}  // namespace pelcor::test
