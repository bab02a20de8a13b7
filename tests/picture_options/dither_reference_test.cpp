// Error diffusion checked against references worked out here on a whole
// grey array (the library streams rows), and on grey ramps, where the share
// of dark dots must follow the grey level.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <vector>

#include "support/capture_link.h"
#include "pelcor.h"
#include "raster_stream.h"

namespace pelcor::test {
namespace {

using Grey = std::vector<std::vector<int>>;

// Where part of a dot's error goes: dx, dy and the share in 1/divisor.
struct Share {
  int dx;
  int dy;
  int weight;
};

// The whole-array error diffusion: every dot compared with 128, the
// difference spread by the weights, truncated toward zero.
std::vector<std::vector<bool>> Diffuse(Grey grey, const std::vector<Share>& shares, int divisor) {
  const int height = static_cast<int>(grey.size());
  const int width = static_cast<int>(grey[0].size());
  std::vector<std::vector<bool>> dark(height, std::vector<bool>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int level = grey[y][x];
      dark[y][x] = level < 128;
      const int error = level - (dark[y][x] ? 0 : 255);
      for (const Share& s : shares) {
        const int tx = x + s.dx;
        const int ty = y + s.dy;
        if (tx >= 0 && tx < width && ty < height) grey[ty][tx] += error * s.weight / divisor;
      }
    }
  }
  return dark;
}

const std::vector<Share> kFloydSteinberg = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
const std::vector<Share> kAtkinson = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};

std::vector<std::uint8_t> GreyRgba(const Grey& grey) {
  std::vector<std::uint8_t> rgba;
  for (const auto& row : grey) {
    for (int level : row) {
      const auto v = static_cast<std::uint8_t>(level);
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  }
  return rgba;
}

// A grey picture with no pattern to it (a fixed linear congruential
// sequence), so that errors travel in every direction.
Grey NoisyGrey(int width, int height) {
  Grey grey(height, std::vector<int>(width));
  std::uint32_t state = 12345;
  for (auto& row : grey) {
    for (int& level : row) {
      state = state * 1103515245u + 12345u;
      level = static_cast<int>((state >> 16) % 256);
    }
  }
  return grey;
}

RasterImage PrintGrey(const Grey& grey, int dither) {
  const int width = static_cast<int>(grey[0].size());
  const int height = static_cast<int>(grey.size());
  const std::vector<std::uint8_t> rgba = GreyRgba(grey);
  const ZqPictureOptions options{0, 0, dither, 200};
  CaptureLink capture;
  const CaptureLink::Result result =
      capture.Run([&](ZqLink* link) { return ZqPrintPixels(link, rgba.data(), width, height, width * 4, &options); });
  EXPECT_EQ(result.status, ZQ_STATUS_OK);
  const auto images = ReadRasterImages(result.bytes);
  EXPECT_TRUE(images && images->size() == 1);
  if (!images || images->size() != 1) return {};
  return images->front();
}

struct ReferenceCase {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  int dither;
  const std::vector<Share>* shares;
  int divisor;
  int width;
  int height;
};

class DitherReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(DitherReference, EveryDotAsTheWholeArrayComputesIt) {
  const ReferenceCase& c = GetParam();
  const Grey grey = NoisyGrey(c.width, c.height);
  const auto expected = Diffuse(grey, *c.shares, c.divisor);
  const RasterImage image = PrintGrey(grey, c.dither);
  ASSERT_EQ(image.rows, c.height);
  ASSERT_EQ(image.bytesPerRow, (c.width + 7) / 8);
  int differences = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (image.Dark(x, y) != expected[y][x]) {
        if (++differences <= 5) ADD_FAILURE() << "dot " << x << "," << y << " differs";
      }
    }
    for (int x = c.width; x < image.bytesPerRow * 8; ++x) EXPECT_FALSE(image.Dark(x, y)) << "padding bit";
  }
  EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DitherReference,
    ::testing::Values(ReferenceCase{"FloydSteinbergSmall", ZQ_DITHER_FLOYD_STEINBERG, &kFloydSteinberg, 16, 13, 9},
                      ReferenceCase{"FloydSteinbergWide", ZQ_DITHER_FLOYD_STEINBERG, &kFloydSteinberg, 16, 70, 31},
                      ReferenceCase{"AtkinsonSmall", ZQ_DITHER_ATKINSON, &kAtkinson, 8, 13, 9},
                      ReferenceCase{"AtkinsonWide", ZQ_DITHER_ATKINSON, &kAtkinson, 8, 70, 31}),
    [](const auto& named) { return std::string(named.param.name); });

// Flat grey patches from black to white: the share of dark dots never
// grows as the grey gets lighter, and it is the darkness of the grey.
// Atkinson drops a quarter of each error, which pushes the tones beyond
// the middle toward black or white: it is held to the middle tones only.
struct RampCase {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const RampCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  int dither;
  int lowestLevel;
  int highestLevel;
  double tolerance;
};

class GreyRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(GreyRamp, DarkShareFollowsTheGreyLevel) {
  const RampCase& c = GetParam();
  constexpr int kSide = 96;
  double previousShare = 1.0;
  for (int level = 0; level <= 255; level += 15) {
    const Grey patch(kSide, std::vector<int>(kSide, level));
    const RasterImage image = PrintGrey(patch, c.dither);
    ASSERT_EQ(image.rows, kSide);
    const double share = image.DarkShare(kSide);
    if (level >= c.lowestLevel && level <= c.highestLevel) {
      EXPECT_NEAR(share, (255.0 - level) / 255.0, c.tolerance) << "grey level " << level;
    }
    EXPECT_LE(share, previousShare + 0.005) << "a lighter grey printed darker, level " << level;
    previousShare = share;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, GreyRamp,
                         ::testing::Values(RampCase{"FloydSteinberg", ZQ_DITHER_FLOYD_STEINBERG, 0, 255, 0.02},
                                           RampCase{"Atkinson", ZQ_DITHER_ATKINSON, 90, 165, 0.06}),
                         [](const auto& named) { return std::string(named.param.name); });

// A single dot: its grey level is the weighted sum of the colours, so pure
// red (76) prints dark and pure green (150) does not.
TEST(DitherColour, GreyLevelWeighsGreenMostAndBlueLeast) {
  struct Case {
    std::uint8_t red, green, blue;
    bool dark;
  };
  const Case cases[] = {{255, 0, 0, true}, {0, 255, 0, false}, {0, 0, 255, true},
                        {255, 255, 0, false}, {0, 255, 255, false}, {255, 0, 255, true}, {127, 128, 128, false},
                        {127, 127, 128, true}};
  for (const Case& c : cases) {
    const std::uint8_t rgba[4] = {c.red, c.green, c.blue, 255};
    const ZqPictureOptions options{0, 0, ZQ_DITHER_FLOYD_STEINBERG, 0};
    CaptureLink capture;
    const auto result = capture.Run([&](ZqLink* link) { return ZqPrintPixels(link, rgba, 1, 1, 4, &options); });
    ASSERT_EQ(result.status, ZQ_STATUS_OK);
    const auto images = ReadRasterImages(result.bytes);
    ASSERT_TRUE(images && images->size() == 1);
    EXPECT_EQ(images->front().Dark(0, 0), c.dark)
        << "colour " << int(c.red) << "," << int(c.green) << "," << int(c.blue);
  }
}

}  // namespace
}  // namespace pelcor::test
