// ZqPrintPictureWith and ZqPrintPixels: today's bytes when nothing is asked
// for, the threshold, scaling to a width, and refusals that send nothing.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/capture_link.h"
#include "pelcor.h"
#include "support/image_writers.h"
#include "raster_stream.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;

// A picture with something in every tone: a diagonal gradient with a
// darker band, in colour.
RowFiller Gradient(int width, int height) {
  return [width, height](int y, Rgba* row) {
    for (int x = 0; x < width; ++x) {
      const int level = 255 * (x + y) / (width + height);
      row[x] = Rgba{static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(255 - level / 2),
                    static_cast<std::uint8_t>(y % 40 < 8 ? 60 : 230), 255};
    }
  };
}

// Black on the left half, white on the right.
RowFiller HalfBlack(int width) {
  return [width](int, Rgba* row) {
    for (int x = 0; x < width; ++x) row[x] = x < width / 2 ? kBlack : kWhite;
  };
}

// The bytes that the process's link sends for `call`, through the capture
// port ("cmd.dat" in the temporary folder).
std::vector<std::uint8_t> ProcessLinkBytes(const std::function<std::int32_t()>& call) {
  EXPECT_EQ(ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0), ZQ_STATUS_OK);
  EXPECT_EQ(call(), ZQ_STATUS_OK);
  ZqCloseDevice();
  std::vector<std::uint8_t> bytes = ReadFileBytes("cmd.dat");
  fs::remove("cmd.dat");
  return bytes;
}

class PictureOptions : public ::testing::Test {
 protected:
  std::string Picture(const std::string& name, int width, int height, const RowFiller& fill,
                      const PngOptions& png = {}) {
    const fs::path path = capture_.Folder() / name;
    EXPECT_TRUE(WritePng(path, width, height, fill, png));
    return path.string();
  }
  CaptureLink capture_;
};

TEST_F(PictureOptions, NoOptionsAndTodaysRuleSendTheBytesOfThePictureExports) {
  PngOptions png;
  png.background = Rgba{20, 20, 20, 255};  // a dark outside fills the last band
  const std::string path = Picture("gradient.png", 203, 77, Gradient(203, 77), png);
  const auto whole = ProcessLinkBytes([&] { return ZqprintRPicture(path.c_str()); });
  const auto banded = ProcessLinkBytes([&] { return ZqprintRPictureBand(path.c_str(), 24); });
  ASSERT_FALSE(whole.empty());
  ASSERT_GT(banded.size(), whole.size());

  const ZqPictureOptions todaysRule{0, 0, ZQ_DITHER_THRESHOLD, 200};
  const ZqPictureOptions inBands{24, 0, ZQ_DITHER_THRESHOLD, 200};
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), nullptr); }).bytes, whole);
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), &todaysRule); }).bytes, whole);
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), &inBands); }).bytes, banded);
  // The picture export on a link agrees, whole and in bands.
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPicture(l, path.c_str(), 0); }).bytes, whole);
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPicture(l, path.c_str(), 24); }).bytes, banded);
}

TEST_F(PictureOptions, PixelsFromMemoryPrintAsTheSamePictureFromAFile) {
  constexpr int kWidth = 37;
  constexpr int kHeight = 21;
  const RowFiller fill = Gradient(kWidth, kHeight);
  const std::string path = Picture("same.png", kWidth, kHeight, fill);
  // Rows with 12 bytes of slack at their ends, which must not be read as pixels.
  constexpr int kStride = kWidth * 4 + 12;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kStride) * kHeight, 0);
  std::vector<Rgba> row(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    fill(y, row.data());
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y) * kStride + 4 * x];
      p[0] = row[x].red;
      p[1] = row[x].green;
      p[2] = row[x].blue;
      p[3] = 255;
    }
  }
  for (const int dither : {ZQ_DITHER_THRESHOLD, ZQ_DITHER_FLOYD_STEINBERG, ZQ_DITHER_ATKINSON}) {
    const ZqPictureOptions options{0, 0, dither, 150};
    const auto fromFile = capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), &options); });
    const auto fromMemory = capture_.Run(
        [&](ZqLink* l) { return ZqPrintPixels(l, rgba.data(), kWidth, kHeight, kStride, &options); });
    EXPECT_EQ(fromFile.status, ZQ_STATUS_OK);
    EXPECT_EQ(fromMemory.status, ZQ_STATUS_OK);
    EXPECT_EQ(fromMemory.bytes, fromFile.bytes) << "dither " << dither;
    EXPECT_FALSE(fromFile.bytes.empty());
  }
}

TEST_F(PictureOptions, ThresholdDarkensADotWhenAnyColourIsBelowIt) {
  struct Case {
    int threshold;
    Rgba colour;
    bool dark;
  };
  const Case cases[] = {
      {200, {199, 255, 255, 255}, true},  {200, {200, 200, 200, 255}, false}, {200, {255, 255, 199, 255}, true},
      {100, {150, 150, 150, 255}, false}, {100, {255, 99, 255, 255}, true},   {0, {0, 0, 0, 255}, false},
      {256, {255, 255, 255, 255}, true},  {200, {0, 0, 0, 0}, true},  // alpha is not looked at
  };
  for (const Case& c : cases) {
    const std::uint8_t rgba[4] = {c.colour.red, c.colour.green, c.colour.blue, c.colour.alpha};
    const ZqPictureOptions options{0, 0, ZQ_DITHER_THRESHOLD, c.threshold};
    const auto result = capture_.Run([&](ZqLink* l) { return ZqPrintPixels(l, rgba, 1, 1, 4, &options); });
    ASSERT_EQ(result.status, ZQ_STATUS_OK);
    EXPECT_EQ(result.bytes, Bytes({0x1D, 0x76, 0x30, 0x00, 1, 0, 1, 0, c.dark ? 0x80 : 0x00}))
        << "threshold " << c.threshold << ", red " << int(c.colour.red);
  }
}

struct FitCase {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  int width;
  int height;
  int fitWidth;
  int expectedRows;
};

class FitWidth : public PictureOptions, public ::testing::WithParamInterface<FitCase> {};

// Left half black, right half white: after scaling, the left half of the
// new width is dark and the right half light, except the dot or two where
// the edge was averaged.
TEST_P(FitWidth, KeepsTheAspectAndWhereTheEdgeIs) {
  const FitCase& c = GetParam();
  const std::string path = Picture("half.png", c.width, c.height, HalfBlack(c.width));
  const ZqPictureOptions options{0, c.fitWidth, ZQ_DITHER_THRESHOLD, 128};
  const auto result = capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), &options); });
  ASSERT_EQ(result.status, ZQ_STATUS_OK);
  const auto images = ReadRasterImages(result.bytes);
  ASSERT_TRUE(images && images->size() == 1);
  const RasterImage& image = images->front();
  EXPECT_EQ(image.bytesPerRow, (c.fitWidth + 7) / 8);
  EXPECT_EQ(image.rows, c.expectedRows);
  const int edge = c.fitWidth / 2;
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < c.fitWidth; ++x) {
      if (x < edge - 1) {
        ASSERT_TRUE(image.Dark(x, y)) << x << "," << y;
      } else if (x > edge) {
        ASSERT_FALSE(image.Dark(x, y)) << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitWidth,
                         ::testing::Values(FitCase{"Shrink", 1000, 500, 576, 288},
                                           FitCase{"ShrinkRoundsTheHeight", 1000, 333, 576, 192},
                                           FitCase{"Grow", 48, 24, 576, 288},
                                           FitCase{"NarrowPaper", 600, 1200, 384, 768},
                                           FitCase{"SameWidth", 576, 40, 576, 40}),
                         [](const auto& named) { return std::string(named.param.name); });

// Growing and shrinking both: a flat grey keeps its share of dark dots in
// every band, whichever rule diffuses it.
TEST_F(PictureOptions, FitWithErrorDiffusionKeepsTheGreyOfAFlatPicture) {
  // Atkinson's tolerance is that of the grey ramps: it drops a quarter of
  // each error and so darkens the darker middle tones.
  struct Case {
    int width, height, dither;
    double tolerance;
  };
  for (const Case c : {Case{300, 200, ZQ_DITHER_FLOYD_STEINBERG, 0.03}, Case{1200, 800, ZQ_DITHER_FLOYD_STEINBERG, 0.03},
                       Case{1200, 800, ZQ_DITHER_ATKINSON, 0.06}}) {
    const std::string path = Picture("grey.png", c.width, c.height, Filled(Rgba{96, 96, 96, 255}, c.width));
    const ZqPictureOptions options{32, 576, c.dither, 0};
    const auto result = capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), &options); });
    ASSERT_EQ(result.status, ZQ_STATUS_OK);
    const auto images = ReadRasterImages(result.bytes);
    ASSERT_TRUE(images.has_value());
    ASSERT_EQ(images->size(), 12u) << "384 rows in bands of 32, from " << c.width;
    for (const RasterImage& band : *images) {
      EXPECT_EQ(band.rows, 32);
      EXPECT_NEAR(band.DarkShare(576), (255.0 - 96) / 255.0, c.tolerance) << "from " << c.width << ", dither " << c.dither;
    }
  }
}

struct Refusal {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }
  const char* name;
  ZqPictureOptions options;
  std::int32_t status;
};

class RefusedOptions : public PictureOptions, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedOptions, SendNothing) {
  const std::string path = Picture("small.png", 16, 16, HalfBlack(16));
  const Refusal& r = GetParam();
  const auto fromFile = capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, path.c_str(), &r.options); });
  EXPECT_EQ(fromFile.status, r.status);
  EXPECT_TRUE(fromFile.bytes.empty());
  const std::vector<std::uint8_t> rgba(16 * 16 * 4, 0);
  const auto fromMemory = capture_.Run([&](ZqLink* l) { return ZqPrintPixels(l, rgba.data(), 16, 16, 64, &r.options); });
  EXPECT_EQ(fromMemory.status, r.status);
  EXPECT_TRUE(fromMemory.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedOptions,
    ::testing::Values(Refusal{"NegativeBand", {-1, 0, ZQ_DITHER_THRESHOLD, 200}, ZQ_STATUS_INVALID_ARGUMENT},
                      Refusal{"BandTooTall", {65536, 0, ZQ_DITHER_THRESHOLD, 200}, ZQ_STATUS_INVALID_ARGUMENT},
                      Refusal{"NegativeWidth", {0, -576, ZQ_DITHER_THRESHOLD, 200}, ZQ_STATUS_INVALID_ARGUMENT},
                      Refusal{"WidthBeyondTheCommand", {0, 524281, ZQ_DITHER_THRESHOLD, 200}, ZQ_STATUS_INVALID_ARGUMENT},
                      Refusal{"UnknownDither", {0, 0, 3, 200}, ZQ_STATUS_INVALID_ARGUMENT},
                      Refusal{"ThresholdAbove256", {0, 0, ZQ_DITHER_THRESHOLD, 257}, ZQ_STATUS_INVALID_ARGUMENT},
                      Refusal{"ThresholdNegative", {0, 0, ZQ_DITHER_THRESHOLD, -1}, ZQ_STATUS_INVALID_ARGUMENT},
                      // Upscaled 16 x 16 to 65540 wide: rows of 8193 bytes
                      // fit, but 65540 rows do not fit one image.
                      Refusal{"TooTallForOneImage", {0, 65540, ZQ_DITHER_THRESHOLD, 200}, ZQ_STATUS_INVALID_ARGUMENT}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(PictureOptions, BadArgumentsComeBeforeTheLinkAndTheLinkBeforeDecoding) {
  const std::string broken = (capture_.Folder() / "broken.png").string();
  std::ofstream(broken) << "\x89PNG\r\n\x1a\n but nothing after the signature";
  const std::vector<std::uint8_t> rgba(4 * 4 * 4, 0);

  const auto undecodable = capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, broken.c_str(), nullptr); });
  EXPECT_EQ(undecodable.status, ZQ_STATUS_NOT_DONE);
  EXPECT_TRUE(undecodable.bytes.empty());
  const auto missing = capture_.Run([&](ZqLink* l) { return ZqPrintPictureWith(l, "/no/such/picture.png", nullptr); });
  EXPECT_EQ(missing.status, ZQ_STATUS_INVALID_ARGUMENT);
  const auto shortStride = capture_.Run([&](ZqLink* l) { return ZqPrintPixels(l, rgba.data(), 4, 4, 15, nullptr); });
  EXPECT_EQ(shortStride.status, ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_TRUE(shortStride.bytes.empty());
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPixels(l, nullptr, 4, 4, 16, nullptr); }).status,
            ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(capture_.Run([&](ZqLink* l) { return ZqPrintPixels(l, rgba.data(), 0, 4, 16, nullptr); }).status,
            ZQ_STATUS_INVALID_ARGUMENT);

  // The process's link, not open: -4 for good arguments, -3 still first.
  ASSERT_FALSE(ZqIsDeviceOpen());
  EXPECT_EQ(ZqPrintPictureWith(nullptr, broken.c_str(), nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqPrintPixels(nullptr, rgba.data(), 4, 4, 16, nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqPrintPixels(nullptr, rgba.data(), 4, 4, 8, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace pelcor::test
