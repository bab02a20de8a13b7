// Bitmap layouts: that the fixtures really have the layout they are named
// after, and the layouts whose colours are checked against known values
// rather than against ImageMagick.

#include <gtest/gtest.h>

#include "support/image_writers.h"
#include "decoded_picture.h"

namespace pelcor::test {
namespace {

constexpr Colour kRed{0, 0, 255, 255};
constexpr Colour kGreen{0, 255, 0, 255};
constexpr Colour kBlue{255, 0, 0, 255};
constexpr Colour kBlack{0, 0, 0, 255};

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

struct LayoutCase {
  const char* file;
  std::uint32_t headerSize;
  int bitsPerPixel;
  std::uint32_t compression;
  bool topDown;
};

// Guards the fixture set itself: a regenerated file that no longer has its
// layout would silently stop testing that layout.
TEST(BmpFixtureLayout, EachFixtureHasTheLayoutItIsNamedAfter) {
  const LayoutCase cases[] = {
      {"bmp3-1bit-8x1.bmp", 40, 1, 0, false},           {"bmp3-1bit-7x1.bmp", 40, 1, 0, false},
      {"bmp3-4bit-10x3.bmp", 40, 4, 0, false},          {"bmp3-8bit-10x3.bmp", 40, 8, 0, false},
      {"bmp3-24bit-10x3.bmp", 40, 24, 0, false},        {"bmp3-rle8-10x3.bmp", 40, 8, 1, false},
      {"rle8-delta-10x3.bmp", 40, 8, 1, false},         {"rle4-delta-10x3.bmp", 40, 4, 2, false},
      {"os2-core-24bit-10x3.bmp", 12, 24, 0, false},    {"os2-core-4bit-10x3.bmp", 12, 4, 0, false},
      {"os2-64-8bit-7x1.bmp", 64, 8, 0, false},         {"topdown-24bit-10x3.bmp", 40, 24, 0, true},
      {"v5-565-10x3.bmp", 124, 16, 3, false},           {"v5-555-10x3.bmp", 124, 16, 3, false},
      {"v5-32bit-alpha-10x3.bmp", 124, 32, 3, false},   {"v4-32bit-alpha-8x1.bmp", 108, 32, 3, false},
      {"rgb555-16bit-7x1.bmp", 40, 16, 0, false},       {"rgb-32bit-junk-8x1.bmp", 40, 32, 0, false},
      {"bitfields-101010-7x1.bmp", 40, 32, 3, false},   {"short-palette-8bit-7x1.bmp", 40, 8, 0, false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = ReadBytes(FixturePath(c.file));
    ASSERT_EQ(Get32(file, 14), c.headerSize);
    if (c.headerSize == 12) {
      EXPECT_EQ(file.at(24), c.bitsPerPixel);
      continue;
    }
    EXPECT_EQ(file.at(28), c.bitsPerPixel);
    EXPECT_EQ(Get32(file, 30), c.compression);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(file, 22)) < 0, c.topDown);
  }
  // The 5-6-5 and 5-5-5 files differ in their green mask.
  EXPECT_EQ(Get32(ReadBytes(FixturePath("v5-565-10x3.bmp")), 58), 0x07E0u);
  EXPECT_EQ(Get32(ReadBytes(FixturePath("v5-555-10x3.bmp")), 58), 0x03E0u);
}

// biClrUsed 3: indices 0 1 2 3 200 255 1; the ones past the palette are black.
TEST(BmpPalette, IndicesBeyondAShortPaletteAreBlack) {
  const DecodedPicture picture = DecodeFile(FixturePath("short-palette-8bit-7x1.bmp"));
  ASSERT_TRUE(picture.complete);
  const std::vector<Colour> want{kRed, kGreen, kBlue, kBlack, kBlack, kBlack, kGreen};
  EXPECT_EQ(picture.pixels, want);
}

// The OS/2 2.x header has 4-byte palette entries; indices 0 1 2 3 2 1 0.
TEST(BmpPalette, Os2SecondHeaderUsesFourBytePaletteEntries) {
  const DecodedPicture picture = DecodeFile(FixturePath("os2-64-8bit-7x1.bmp"));
  ASSERT_TRUE(picture.complete);
  const Colour grey{128, 128, 128, 255};
  const std::vector<Colour> want{kRed, kGreen, kBlue, grey, kBlue, kGreen, kRed};
  EXPECT_EQ(picture.pixels, want);
}

// A palette that would run into the pixel data is cut at the pixel offset:
// an 8-bit picture with 2 palette entries before its pixels and no
// biClrUsed reads indices 0 and 1 from those, the rest as black.
TEST(BmpPalette, PaletteStopsAtThePixelOffset) {
  BmpParts parts;
  parts.width = 3;
  parts.bitsPerPixel = 8;
  parts.beforePixels = Le32({0x00FF0000, 0x000000FF});  // red, blue
  parts.pixels = {1, 0, 2, 0};
  const DecodedPicture picture = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kBlue, kRed, kBlack}));
}

// BI_ALPHABITFIELDS after a 40-byte header: four masks, here a 4-4-4-4
// layout of 16-bit pixels (A R G B from the top nibble down).
TEST(BmpBitFields, AlphaBitFieldsGiveAlphaFromTheirMask) {
  BmpParts parts;
  parts.width = 2;
  parts.bitsPerPixel = 16;
  parts.compression = 6;
  parts.beforePixels = Le32({0x0F00, 0x00F0, 0x000F, 0xF000});
  parts.pixels = {0x00, 0x8F, 0xF0, 0xF0, 0, 0};  // 0x8F00: red, alpha 8/15; 0xF0F0: green, opaque
  const DecodedPicture picture = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.At(0, 0), (Colour{0, 0, 255, 136}));
  EXPECT_EQ(picture.At(1, 0), (Colour{0, 255, 0, 255}));
}

// A V3 (56-byte) header carries the alpha mask itself; with BI_RGB the
// masks in the header do not count and the pixel stays opaque.
TEST(BmpBitFields, HeaderMasksCountOnlyForBitFieldCompression) {
  BmpParts parts;
  parts.headerSize = 56;
  parts.width = 1;
  parts.bitsPerPixel = 32;
  parts.headerTail = Le32({0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF});  // B G R A
  parts.pixels = Le32({0x11223344});
  parts.compression = 3;
  const DecodedPicture fields = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(fields.complete);
  EXPECT_EQ(fields.At(0, 0), (Colour{0x11, 0x22, 0x33, 0x44}));
  parts.compression = 0;
  const DecodedPicture plain = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(plain.complete);
  EXPECT_EQ(plain.At(0, 0), (Colour{0x44, 0x33, 0x22, 255}));
}

// The V2 (52-byte) header has colour masks but no alpha mask.
TEST(BmpBitFields, V2HeaderMasksWithoutAlpha) {
  BmpParts parts;
  parts.headerSize = 52;
  parts.width = 1;
  parts.bitsPerPixel = 16;
  parts.compression = 3;
  parts.headerTail = Le32({0xF800, 0x07E0, 0x001F});
  parts.pixels = {0x1F, 0xF8, 0, 0};  // 0xF81F: red and blue full, green 0
  const DecodedPicture picture = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.At(0, 0), (Colour{255, 0, 255, 255}));
}

// Narrow channels are stretched to 0..255 with rounding: value × 255 /
// largest value, to the nearest whole number.
TEST(BmpBitFields, ChannelsAreStretchedWithRounding) {
  struct Case {
    std::uint16_t pixel;  // 5-6-5
    Colour want;
  };
  const Case cases[] = {
      {0x0000, {0, 0, 0, 255}},
      {0xFFFF, {255, 255, 255, 255}},
      {0x0801, {8, 0, 8, 255}},        // red 1, blue 1 of 31: 8.2
      {0x8010, {132, 0, 132, 255}},    // red 16, blue 16 of 31: 131.6
      {0x0020, {0, 4, 0, 255}},        // green 1 of 63: 4.05
      {0x0420, {0, 134, 0, 255}},      // green 33 of 63: 133.6
      {0x7BEF, {123, 125, 123, 255}},  // 15, 31, 15: 123.4, 125.5 (just below), 123.4
  };
  for (const Case& c : cases) {
    BmpParts parts;
    parts.bitsPerPixel = 16;
    parts.compression = 3;
    parts.beforePixels = Le32({0xF800, 0x07E0, 0x001F});
    parts.pixels = {static_cast<std::uint8_t>(c.pixel), static_cast<std::uint8_t>(c.pixel >> 8), 0, 0};
    const DecodedPicture picture = DecodeBytes(BuildBmp(parts));
    ASSERT_TRUE(picture.complete);
    EXPECT_EQ(picture.At(0, 0), c.want) << std::hex << c.pixel;
  }
}

// Bottom-up and top-down files of the same rows decode to the same picture.
TEST(BmpRowOrder, TopDownAndBottomUpAgree) {
  const DecodedPicture topDown = DecodeFile(FixturePath("topdown-24bit-10x3.bmp"));
  const DecodedPicture bottomUp = DecodeFile(FixturePath("bmp3-24bit-10x3.bmp"));
  ASSERT_TRUE(topDown.complete);
  ASSERT_TRUE(bottomUp.complete);
  EXPECT_EQ(topDown.pixels, bottomUp.pixels);
  EXPECT_EQ(topDown.At(0, 0), kRed);  // row 0 of the source starts red
}

// RLE pixels that the stream skips (delta, early end of line or bitmap)
// take palette index 0.
TEST(BmpRle, SkippedPixelsTakeIndexZero) {
  BmpParts parts;
  parts.width = 4;
  parts.height = 2;
  parts.bitsPerPixel = 8;
  parts.compression = 1;
  parts.beforePixels = Le32({0x00102030, 0x000000FF});
  parts.pixels = {0x01, 0x01, 0x00, 0x00,   // bottom row: one pixel of 1, end of line
                  0x00, 0x02, 0x03, 0x00,   // delta 3 right: top row x 3
                  0x01, 0x01, 0x00, 0x01};  // one pixel of 1, end of bitmap
  const DecodedPicture picture = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(picture.complete);
  const Colour zero{0x30, 0x20, 0x10, 255};
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{zero, zero, zero, kBlue, kBlue, zero, zero, zero}));
}

// Never a background colour for bitmaps.
TEST(BmpBackground, BitmapsRecordNone) {
  EXPECT_FALSE(DecodeFile(FixturePath("bmp3-8bit-10x3.bmp")).background.has_value());
  EXPECT_FALSE(DecodeFile(FixturePath("v5-32bit-alpha-10x3.bmp")).background.has_value());
}

}  // namespace
}  // namespace pelcor::test
