// JPEG colour spaces beyond YCbCr, written with libjpeg: CMYK with and
// without the Adobe segment that marks inverted ink values.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "decoded_picture.h"

namespace pelcor::test {
namespace {

// An 8 x 8 picture of one CMYK value (flat blocks survive compression
// almost unchanged). `adobe` writes the Adobe segment, and then the stored
// values are the inverted ink amounts, as Adobe writers store them.
Bytes WriteFlatCmykJpeg(const std::uint8_t ink[4], bool adobe) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 8;
  cinfo.image_height = 8;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_CMYK);
  jpeg_set_quality(&cinfo, 100, TRUE);
  cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::uint8_t row[8 * 4];
  for (int x = 0; x < 8; ++x) {
    for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<std::uint8_t>(adobe ? 255 - ink[i] : ink[i]);
  }
  for (int y = 0; y < 8; ++y) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

void ExpectNear(const Colour& got, const Colour& want) {
  EXPECT_LE(std::abs(got.red - want.red), 2) << "red";
  EXPECT_LE(std::abs(got.green - want.green), 2) << "green";
  EXPECT_LE(std::abs(got.blue - want.blue), 2) << "blue";
  EXPECT_EQ(got.alpha, 255);
}

struct CmykCase {
  std::uint8_t ink[4];  // cyan, magenta, yellow, black as amounts of ink
  Colour want;
};

TEST(JpegCmyk, InkAmountsBecomeRgbWithAndWithoutAdobeInversion) {
  const CmykCase cases[] = {
      {{0, 0, 0, 0}, {255, 255, 255, 255}},       // paper
      {{255, 0, 0, 0}, {255, 255, 0, 255}},       // cyan: no red
      {{0, 255, 255, 0}, {0, 0, 255, 255}},       // magenta and yellow: red
      {{0, 0, 0, 255}, {0, 0, 0, 255}},           // black ink
      {{0, 0, 0, 128}, {127, 127, 127, 255}},     // half black
      {{100, 50, 0, 51}, {204, 164, 124, 255}},   // (255-i)(255-k)/255
  };
  for (const CmykCase& c : cases) {
    for (bool adobe : {false, true}) {
      SCOPED_TRACE(std::to_string(c.ink[0]) + " " + std::to_string(c.ink[1]) + " " + std::to_string(c.ink[2]) + " " +
                   std::to_string(c.ink[3]) + (adobe ? " adobe" : " plain"));
      const DecodedPicture picture = DecodeBytes(WriteFlatCmykJpeg(c.ink, adobe));
      ASSERT_TRUE(picture.complete);
      ExpectNear(picture.At(3, 4), c.want);
    }
  }
}

TEST(JpegBackground, JpegsRecordNone) {
  EXPECT_FALSE(DecodeFile(FixturePath("jpeg-10x3.jpg")).background.has_value());
}

}  // namespace
}  // namespace pelcor::test
