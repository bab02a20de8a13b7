// PNG files that declare a background (bKGD) or a transparent colour
// (tRNS), written with libpng for each colour type.

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>

#include "decoded_picture.h"

namespace pelcor::test {
namespace {

// Writes one-row PNG pictures in memory with libpng, decodes them again, and checks which colour
// the decoder records as the background and what the pixels become. A generated case fills a
// PngLayout, WritePng turns it into file bytes through WriteRows and AppendToBytes, and
// DecodeBytes reads them back. Expected Colour values list blue, green, red, alpha, the reverse of
// libpng's red, green, blue. A background taken from tRNS has alpha 0, one taken from bKGD has
// alpha 255.
struct PngLayout {
  int width = 2;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;        // tRNS of a palette picture
  std::optional<png_color_16> transparent;   // tRNS of a gray or RGB picture
  std::optional<png_color_16> background;    // bKGD
  Bytes row;                                 // the one row, packed as the file stores it
};

// libpng hands over the file in pieces, so each is added at the end. The io pointer is the Bytes
// that WritePng gave to png_set_write_fn, which must live until the writing ends.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Holds no object with a destructor: libpng leaves it by longjmp on error.
bool WriteRows(png_structp png, png_infop info, const PngLayout* layout, png_bytep row) {
  // The direct call gives 0 and goes on; a libpng error further down jumps back here with a
  // nonzero value. Returning false lets WritePng still free both structs.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout->width), 1, layout->bitDepth, layout->colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout->palette.empty()) {
    png_set_PLTE(png, info, layout->palette.data(), static_cast<int>(layout->palette.size()));
  }
  // The list may be shorter than the palette: entries past its end are opaque, so {128} over three
  // colours touches entry 0 alone.
  if (!layout->paletteAlpha.empty()) {
    png_set_tRNS(png, info, layout->paletteAlpha.data(), static_cast<int>(layout->paletteAlpha.size()), nullptr);
  }
  if (layout->transparent) {
    png_color_16 value = *layout->transparent;
    // Gray and RGB pictures have no alpha list, just one sample value that counts as transparent,
    // given in the picture's own bit depth.
    png_set_tRNS(png, info, nullptr, 0, &value);
  }
  if (layout->background) {
    png_color_16 value = *layout->background;
    png_set_bKGD(png, info, &value);
  }
  png_write_info(png, info);
  png_write_row(png, row);
  png_write_end(png, info);
  return true;
}

// The vectors live here, outside the function that longjmp returns to, so they are destroyed
// normally after an error too. A failed write marks the test as failed but still returns the bytes
// collected so far.
Bytes WritePng(const PngLayout& layout) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendToBytes, nullptr);
  Bytes row = layout.row;
  const bool written = WriteRows(png, info, &layout, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) ADD_FAILURE() << "libpng could not write the test picture";
  return out;
}

// png_color_16 lists index, red, green, blue, gray; each helper fills what its colour type reads
// and leaves the rest 0.
png_color_16 Gray(png_uint_16 v) { return png_color_16{0, 0, 0, 0, v}; }
png_color_16 Rgb(png_uint_16 r, png_uint_16 g, png_uint_16 b) { return png_color_16{0, r, g, b, 0}; }
png_color_16 Index(png_byte i) { return png_color_16{i, 0, 0, 0, 0}; }

const std::vector<png_color> kPalette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

TEST(PngBackground, PaletteTransparencyRecordsTheFirstFullyTransparentEntry) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_PALETTE;
  layout.palette = kPalette;
  layout.paletteAlpha = {255, 0, 0};  // entries 1 and 2 transparent: 1 is the first
  layout.row = {1, 0};
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.background, (Colour{0, 255, 0, 0}));
  EXPECT_EQ(picture.At(0, 0), (Colour{0, 255, 0, 0}));  // stored colour, alpha 0
  EXPECT_EQ(picture.At(1, 0), (Colour{0, 0, 255, 255}));
}

// Alpha 128 is not 0 and the other two entries are opaque, so there is no fully transparent entry
// to record; the pixel keeps its 128.
TEST(PngBackground, PartlyTransparentPaletteRecordsNothing) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_PALETTE;
  layout.palette = kPalette;
  layout.paletteAlpha = {128};
  layout.row = {0, 1};
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_FALSE(picture.background.has_value());
  EXPECT_EQ(picture.At(0, 0), (Colour{0, 0, 255, 128}));
}

// An exact match is needed: 77 gets alpha 0, while 78 beside it stays opaque.
TEST(PngBackground, GrayTransparentValueIsRecordedWithAlphaZero) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_GRAY;
  layout.transparent = Gray(77);
  layout.row = {77, 78};
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.background, (Colour{77, 77, 77, 0}));
  EXPECT_EQ(picture.At(0, 0), (Colour{77, 77, 77, 0}));
  EXPECT_EQ(picture.At(1, 0), (Colour{78, 78, 78, 255}));
}

// Four bits stretch by 255 / 15 = 17, so 5 becomes 85 and 15 becomes 255. The tRNS value is on the
// 4-bit scale too and has to be stretched like the pixels.
TEST(PngBackground, FourBitGrayValuesAreStretched) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_GRAY;
  layout.bitDepth = 4;
  layout.transparent = Gray(5);
  layout.row = {0x5F};  // pixels 5 and 15
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.background, (Colour{85, 85, 85, 0}));
  EXPECT_EQ(picture.At(1, 0), (Colour{255, 255, 255, 255}));
}

// A 16-bit sample is divided by 257 and rounded: 0x8080 is 32896 / 257 = 128. Samples are stored
// high byte first, so the 18 bytes are three pixels of six.
TEST(PngBackground, SixteenBitRgbTransparentValueIsScaledToEightBits) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_RGB;
  layout.bitDepth = 16;
  layout.transparent = Rgb(0xFFFF, 0x8080, 0x0000);
  layout.width = 3;
  layout.row = {0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x00, 0x01, 0x01, 0, 0};
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.background, (Colour{0, 128, 255, 0}));
  EXPECT_EQ(picture.At(0, 0), (Colour{0, 128, 255, 0}));
  EXPECT_EQ(picture.At(1, 0), (Colour{0x9A, 0x56, 0x12, 255}));
  // Scaled, not cut to the high byte: 0xFF00 is 254.0 of 255, 0x0101 is 1.
  EXPECT_EQ(picture.At(2, 0), (Colour{0, 1, 254, 255}));
}

// Pixel 0 has the transparent colour, yet the bKGD colour is the one recorded, opaque.
TEST(PngBackground, BackgroundChunkWinsOverTransparency) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_RGB;
  layout.transparent = Rgb(1, 2, 3);
  layout.background = Rgb(200, 100, 50);
  layout.row = {1, 2, 3, 4, 5, 6};
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.background, (Colour{50, 100, 200, 255}));
}

// The chunk holds an index, here 2, which has to be looked up in the palette: blue, though both
// pixels use entry 0.
TEST(PngBackground, PaletteBackgroundNamesAnEntry) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_PALETTE;
  layout.palette = kPalette;
  layout.background = Index(2);
  layout.row = {0, 0};
  EXPECT_EQ(DecodeBytes(WritePng(layout)).background, (Colour{255, 0, 0, 255}));
}

// 0x4000 is 16384 / 257 = 63.75, which rounds to 64.
TEST(PngBackground, SixteenBitGrayBackground) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_GRAY;
  layout.bitDepth = 16;
  layout.background = Gray(0x4000);
  layout.row = {0, 0, 0, 0};
  EXPECT_EQ(DecodeBytes(WritePng(layout)).background, (Colour{64, 64, 64, 255}));
}

// The row holds gray and alpha in turn. Alpha in the pixels alone, without tRNS or bKGD, records
// no background.
TEST(PngBackground, GrayAlphaPixelsKeepTheirAlpha) {
  PngLayout layout;
  layout.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  layout.row = {10, 20, 30, 40};
  const DecodedPicture picture = DecodeBytes(WritePng(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_FALSE(picture.background.has_value());
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{{10, 10, 10, 20}, {30, 30, 30, 40}}));
}

// The ImageMagick fixtures: one with a bKGD chunk, one without any.
TEST(PngBackground, FixturesWithAndWithoutBackgroundChunk) {
  EXPECT_EQ(DecodeFile(FixturePath("png-rgb-bkgd-10x3.png")).background, (Colour{0x30, 0x20, 0x10, 255}));
  EXPECT_FALSE(DecodeFile(FixturePath("png-rgb-10x3.png")).background.has_value());
  EXPECT_FALSE(DecodeFile(FixturePath("png-rgba-10x3.png")).background.has_value());
}

}  // namespace
}  // namespace pelcor::test
