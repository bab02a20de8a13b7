// Every fixture decoded by our readers must show the colours that
// ImageMagick, an independent decoder, reads from the same file.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "decoded_picture.h"

namespace pelcor::test {
namespace {

// Where the expected alpha comes from: the listing's own value, or 255 whatever the listing says.
enum class Alpha { FromListing, Opaque };

// One row of the tables below. `file` also names the expected colours: a listing called `file`
// plus ".expected.txt" must lie beside the fixture, or ReadListing throws and the test fails.
struct FixtureCase {
  const char* file;
  PictureFormat hint;
  int tolerance;  // largest difference allowed per colour component
  Alpha alpha = Alpha::FromListing;
};

// GoogleTest prints a failing parameter with this operator, so a report names the file instead of
// dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const FixtureCase& c) { return out << c.file; }

class FixtureListingTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureListingTest, MatchesImageMagicksColours) {
  const FixtureCase& c = GetParam();
  const Listing listing = ReadListing(FixturePath(std::string(c.file) + ".expected.txt"));
  const DecodedPicture picture = DecodeFile(FixturePath(c.file), c.hint);
  // These checks end the test when they fail. The loop below walks the picture's coordinates but
  // indexes the listing's vector without a bounds check, so it relies on both sizes being equal.
  ASSERT_TRUE(picture.opened);
  ASSERT_TRUE(picture.complete);
  ASSERT_EQ(picture.width, listing.width);
  ASSERT_EQ(picture.height, listing.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Colour got = picture.At(x, y);
      const Colour want = listing.pixels[static_cast<std::size_t>(y) * listing.width + x];
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      // The 8-bit components are promoted to int before the subtraction, so 10 - 12 is -2 and abs
      // gives 2, with no wrap to 254. Colour is compared even where alpha is 0, and alpha itself
      // gets no tolerance.
      EXPECT_LE(std::abs(got.red - want.red), c.tolerance);
      EXPECT_LE(std::abs(got.green - want.green), c.tolerance);
      EXPECT_LE(std::abs(got.blue - want.blue), c.tolerance);
      EXPECT_EQ(got.alpha, c.alpha == Alpha::Opaque ? 255 : want.alpha);
    }
  }
}

// The same file read with Detect gives the same picture as with its hint.
TEST_P(FixtureListingTest, DetectReadsTheSamePicture) {
  // Only the detected picture has to be complete here. A hinted decode that stopped early would
  // hold fewer pixels and fail the comparison that follows.
  const FixtureCase& c = GetParam();
  const DecodedPicture hinted = DecodeFile(FixturePath(c.file), c.hint);
  const DecodedPicture detected = DecodeFile(FixturePath(c.file), PictureFormat::Detect);
  ASSERT_TRUE(detected.complete);
  EXPECT_EQ(detected.pixels, hinted.pixels);
  EXPECT_EQ(detected.background, hinted.background);
}

// Test names from file names: "v5-565-10x3.bmp" gives v5_565_10x3_bmp.
std::string CaseName(const ::testing::TestParamInfo<FixtureCase>& info) {
  // GoogleTest takes only letters, digits and underscores in these names and wants them unique
  // within a suite, so two files that differ only in punctuation would clash.
  std::string name = info.param.file;
  for (char& ch : name) {
    // isalnum is undefined for negative values, which a plain char can hold.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

constexpr auto kBmp = PictureFormat::Bmp;
constexpr auto kPng = PictureFormat::Png;
constexpr auto kJpeg = PictureFormat::Jpeg;
constexpr auto kGif = PictureFormat::Gif;

// An example of the one-step difference: a 5-bit channel value of 3 is 3 × 255 / 31 = 24.7,
// rounded to 25, while bit copying gives (3 << 3) | (3 >> 2) = 24.
INSTANTIATE_TEST_SUITE_P(
    Bmp, FixtureListingTest,
    ::testing::Values(FixtureCase{"bmp3-24bit-10x3.bmp", kBmp, 0}, FixtureCase{"bmp3-24bit-1x1.bmp", kBmp, 0},
                      FixtureCase{"bmp3-4bit-10x3.bmp", kBmp, 0}, FixtureCase{"bmp3-8bit-10x3.bmp", kBmp, 0},
                      FixtureCase{"bmp3-1bit-8x1.bmp", kBmp, 0}, FixtureCase{"bmp3-1bit-7x1.bmp", kBmp, 0},
                      FixtureCase{"bmp3-rle8-10x3.bmp", kBmp, 0}, FixtureCase{"rle8-delta-10x3.bmp", kBmp, 0},
                      FixtureCase{"rle4-delta-10x3.bmp", kBmp, 0}, FixtureCase{"os2-core-24bit-10x3.bmp", kBmp, 0},
                      FixtureCase{"os2-core-4bit-10x3.bmp", kBmp, 0}, FixtureCase{"topdown-24bit-10x3.bmp", kBmp, 0},
                      // ImageMagick stretches narrow channels by bit copying,
                      // we by rounding: they may differ by one.
                      FixtureCase{"v5-565-10x3.bmp", kBmp, 1}, FixtureCase{"v5-555-10x3.bmp", kBmp, 1},
                      FixtureCase{"rgb555-16bit-7x1.bmp", kBmp, 1}, FixtureCase{"bitfields-101010-7x1.bmp", kBmp, 1},
                      FixtureCase{"v5-32bit-alpha-10x3.bmp", kBmp, 0}, FixtureCase{"v4-32bit-alpha-8x1.bmp", kBmp, 0},
                      // The unused fourth byte is alpha to ImageMagick, not to us.
                      FixtureCase{"rgb-32bit-junk-8x1.bmp", kBmp, 0, Alpha::Opaque}),
    CaseName);

// PNG is lossless, so both decoders must agree exactly.
INSTANTIATE_TEST_SUITE_P(
    Png, FixtureListingTest,
    ::testing::Values(FixtureCase{"png-rgb-10x3.png", kPng, 0}, FixtureCase{"png-palette-10x3.png", kPng, 0},
                      FixtureCase{"png-rgb-bkgd-10x3.png", kPng, 0}, FixtureCase{"png-rgba-10x3.png", kPng, 0},
                      FixtureCase{"png-interlaced-10x3.png", kPng, 0}, FixtureCase{"png-16bit-10x3.png", kPng, 0},
                      FixtureCase{"png-gray-7x1.png", kPng, 0}, FixtureCase{"png-1bit-8x1.png", kPng, 0},
                      FixtureCase{"png-1x1.png", kPng, 0}),
    CaseName);

// JPEG decoders may legitimately round differently, so a tolerance of 0 holds only while both
// sides do the same arithmetic. A changed decoding method can fail these rows without the picture
// being visibly wrong.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, FixtureListingTest,
    ::testing::Values(FixtureCase{"jpeg-10x3.jpg", kJpeg, 0}, FixtureCase{"jpeg-progressive-10x3.jpg", kJpeg, 0},
                      FixtureCase{"jpeg-gray-7x1.jpg", kJpeg, 0}, FixtureCase{"jpeg-cmyk-10x3.jpg", kJpeg, 1},
                      FixtureCase{"jpeg-1x1.jpg", kJpeg, 0}),
    CaseName);

// GIF pixels are colour map entries taken as they are, so there is no rounding to allow for.
INSTANTIATE_TEST_SUITE_P(
    Gif, FixtureListingTest,
    ::testing::Values(FixtureCase{"gif-10x3.gif", kGif, 0}, FixtureCase{"gif-interlaced-10x9.gif", kGif, 0},
                      FixtureCase{"gif-transparent-10x3.gif", kGif, 0}, FixtureCase{"gif-8x1.gif", kGif, 0},
                      FixtureCase{"gif-1x1.gif", kGif, 0}),
    CaseName);

}  // namespace
}  // namespace pelcor::test
