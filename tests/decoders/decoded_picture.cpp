/*
 * Runs a decoder to its end and records what came out, and supplies the byte and listing helpers
 * the tests build on. Files and in-memory bytes go through the same row loop, which stores each
 * pixel in blue, green, red, alpha order. A refused or interrupted decode shows in the result's
 * flags, whereas test data that cannot be read, written or parsed throws. Listing colours are
 * stored in the same order, so the two pixel vectors can be compared directly.
 */
#include "decoded_picture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "raster/decoders/open_decoder.h"

namespace pelcor::raster {
// The int{} conversions make the 8-bit components print as numbers; a stream would show them as
// characters.
void PrintTo(const Colour& colour, std::ostream* out) {
  *out << "(r " << int{colour.red} << ", g " << int{colour.green} << ", b " << int{colour.blue} << ", a "
       << int{colour.alpha} << ")";
}
}  // namespace pelcor::raster

namespace pelcor::test {
namespace {

DecodedPicture DrainDecoder(std::unique_ptr<raster::RowDecoder> decoder) {
  DecodedPicture picture;
  if (!decoder) return picture;
  picture.opened = true;
  picture.width = decoder->Width();
  picture.height = decoder->Height();
  picture.background = decoder->Background();
  // Rows of 3-byte pixels are red, green, blue, and opaque.
  const bool threeBytes = decoder->BytesPerPixel() == 3;
  // Four bytes a pixel is the larger of the two row layouts, so one buffer fits both.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 4);
  for (int y = 0; y < picture.height; ++y) {
    // Rows already delivered stay in `pixels` and `complete` stays false, which is what Refused()
    // looks at.
    if (!decoder->NextRow(row.data())) return picture;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = row.data() + (threeBytes ? 3 : 4) * x;
      // A red pixel FF 00 00 in a 3-byte row becomes Colour{0, 0, 255, 255}.
      picture.pixels.push_back(threeBytes ? Colour{p[2], p[1], p[0], 255} : Colour{p[0], p[1], p[2], p[3]});
    }
  }
  picture.complete = true;
  return picture;
}

}  // namespace

DecodedPicture DecodeFile(const std::string& path, PictureFormat format) {
  return DrainDecoder(raster::OpenDecoder(path.c_str(), format));
}

DecodedPicture DecodeBytes(const Bytes& bytes, PictureFormat format) {
  // The decoder is drained and destroyed within this call, so `bytes` outlives it.
  return DrainDecoder(
      raster::OpenDecoderFromSource(raster::MakeMemorySource(bytes.data(), bytes.size()), format));
}

std::string FixturePath(const std::string& name) { return std::string(PELCOR_DECODER_FIXTURES) + "/" + name; }

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first: 5000 is 0x1388 and is stored as 88 13 00 00. An offset past the end
// throws from at() and never grows the vector.
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  Put16(bytes, offset, static_cast<std::uint16_t>(value));
  Put16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Lines look like "3,1: (255,0,0)  #FF0000  red" after a header line
// "# ImageMagick pixel enumeration: 10,3,255,srgb".
Listing ReadListing(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Listing listing;
  std::string line;
  std::getline(in, line);
  if (std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %d,%d", &listing.width, &listing.height) != 2) {
    throw std::runtime_error("not a pixel listing: " + path);
  }
  listing.pixels.resize(static_cast<std::size_t>(listing.width) * listing.height);
  std::size_t seen = 0;
  while (std::getline(in, line)) {
    int x = 0;
    int y = 0;
    const std::size_t hash = line.find('#');
    if (std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 || hash == std::string::npos) continue;
    // With no blank after the digits the count becomes huge, and substr stops at the end of the
    // line.
    const std::string hex = line.substr(hash + 1, line.find_first_of(" \t", hash) - hash - 1);
    if (hex.size() != 6 && hex.size() != 8) throw std::runtime_error("odd colour in " + path + ": " + line);
    const unsigned long value = std::stoul(hex, nullptr, 16);
    // Eight digits end in alpha: #FF000080 splits into FF0000 and 80, giving Colour{0, 0, 255,
    // 128}.
    const unsigned long rgb = hex.size() == 8 ? value >> 8 : value;
    listing.hasAlpha = listing.hasAlpha || hex.size() == 8;
    listing.pixels.at(static_cast<std::size_t>(y) * listing.width + x) =
        Colour{static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16),
               static_cast<std::uint8_t>(hex.size() == 8 ? value & 0xFF : 255)};
    ++seen;
  }
  if (seen != listing.pixels.size()) throw std::runtime_error("short listing: " + path);
  return listing;
}

}  // namespace pelcor::test
