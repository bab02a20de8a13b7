// The row packer: every implementation against a plain per-pixel reference.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/picture.h"
#include "raster/row_packer.h"

namespace pelcor::raster {
namespace {

constexpr std::array<PackerKind, 3> kAllPackers = {PackerKind::Scalar, PackerKind::Sse2, PackerKind::Avx2};

const char* NameOf(PackerKind kind) {
  switch (kind) {
    case PackerKind::Scalar: return "scalar";
    case PackerKind::Sse2: return "sse2";
    case PackerKind::Avx2: return "avx2";
  }
  return "?";
}

// One dot at a time, straight from the definition of a dark pixel.
std::vector<std::uint8_t> ReferencePack(const std::vector<std::uint8_t>& bgra, int width) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width + 7) / 8, 0);
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = bgra.data() + static_cast<std::size_t>(x) * 4;
    if (IsDarkPixel(Colour{p[0], p[1], p[2], p[3]})) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return out;
}

// Packs with `kind` into a buffer with guard bytes around it, checks that
// the guards survive, and returns the packed bytes.
std::vector<std::uint8_t> PackGuarded(PackerKind kind, const std::vector<std::uint8_t>& bgra, int width) {
  const std::size_t bytes = static_cast<std::size_t>(width + 7) / 8;
  std::vector<std::uint8_t> buffer(bytes + 2, 0xA5);
  PackDarkRowWith(kind, bgra.data(), width, buffer.data() + 1);
  EXPECT_EQ(buffer.front(), 0xA5) << "wrote before the row";
  EXPECT_EQ(buffer.back(), 0xA5) << "wrote past the row";
  return {buffer.begin() + 1, buffer.end() - 1};
}

// Components cluster around the threshold so that every decision is close.
std::vector<std::uint8_t> RandomRow(std::mt19937& random, int width) {
  static constexpr std::array<std::uint8_t, 8> kNearThreshold = {0, 198, 199, 200, 201, 255, 128, 250};
  std::uniform_int_distribution<int> pick(0, 11);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * 4);
  for (std::size_t i = 0; i < bgra.size(); ++i) {
    const int choice = pick(random);
    bgra[i] = static_cast<std::uint8_t>(choice < 8 ? kNearThreshold[static_cast<std::size_t>(choice)] : anyByte(random));
  }
  // Make light pixels common too: a third of the pixels all at 200 or more.
  for (int x = 0; x < width; x += 3) {
    for (int c = 0; c < 3; ++c) bgra[static_cast<std::size_t>(x) * 4 + c] = static_cast<std::uint8_t>(200 + anyByte(random) % 56);
  }
  return bgra;
}

TEST(RowPacker, EveryImplementationMatchesTheReferenceOnRandomRows) {
  std::mt19937 random(20261216);
  std::vector<int> widths;
  for (int w = 1; w <= 70; ++w) widths.push_back(w);
  for (int w : {95, 96, 97, 127, 128, 129, 575, 576, 577, 1001}) widths.push_back(w);
  for (PackerKind kind : kAllPackers) {
    if (!PackerAvailable(kind)) continue;
    SCOPED_TRACE(NameOf(kind));
    for (int width : widths) {
      SCOPED_TRACE(testing::Message() << "width " << width);
      for (int round = 0; round < 4; ++round) {
        const std::vector<std::uint8_t> bgra = RandomRow(random, width);
        ASSERT_EQ(PackGuarded(kind, bgra, width), ReferencePack(bgra, width));
      }
    }
  }
}

// 3-byte rows: the same pixels without their alpha byte must give the same
// dots, from every implementation, and nothing may be read or written past
// either row (the rows are exactly their size; sanitizer builds catch a read
// beyond).
TEST(RowPacker, ThreeBytePixelsPackLikeTheirFourByteSelves) {
  std::mt19937 random(1216);
  std::vector<int> widths;
  for (int w = 1; w <= 40; ++w) widths.push_back(w);
  for (int w : {95, 96, 97, 575, 576, 577, 1001}) widths.push_back(w);
  for (PackerKind kind : kAllPackers) {
    if (!PackerAvailable(kind)) continue;
    SCOPED_TRACE(NameOf(kind));
    for (int width : widths) {
      SCOPED_TRACE(testing::Message() << "width " << width);
      for (int round = 0; round < 4; ++round) {
        const std::vector<std::uint8_t> bgra = RandomRow(random, width);
        std::vector<std::uint8_t> bgr;
        for (std::size_t i = 0; i < bgra.size(); ++i) {
          if (i % 4 != 3) bgr.push_back(bgra[i]);
        }
        const std::size_t bytes = static_cast<std::size_t>(width + 7) / 8;
        std::vector<std::uint8_t> buffer(bytes + 2, 0xA5);
        PackDarkRgbRowWith(kind, bgr.data(), width, buffer.data() + 1);
        EXPECT_EQ(buffer.front(), 0xA5);
        EXPECT_EQ(buffer.back(), 0xA5);
        ASSERT_EQ(std::vector<std::uint8_t>(buffer.begin() + 1, buffer.end() - 1), ReferencePack(bgra, width));
      }
    }
  }
}

TEST(RowPacker, ThresholdIsPerComponentAndIgnoresAlpha) {
  struct Case {
    Colour colour;  // blue, green, red, alpha
    bool dark;
  };
  const Case cases[] = {
      {{200, 200, 200, 255}, false},  // exactly 200 is light
      {{199, 255, 255, 255}, true},   // blue 199
      {{255, 199, 255, 255}, true},   // green 199
      {{255, 255, 199, 255}, true},   // red 199
      {{0, 0, 255, 255}, true},       // pure red
      {{0, 255, 0, 255}, true},       // pure green
      {{255, 0, 0, 255}, true},       // pure blue
      {{0, 255, 255, 255}, true},     // yellow
      {{210, 210, 210, 255}, false},  // light grey
      {{0, 0, 0, 0}, true},           // transparent black still prints
      {{255, 255, 255, 0}, false},    // transparent white
      {{255, 255, 255, 100}, false},  // alpha below 200 does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bgra " << int(c.colour.blue) << "," << int(c.colour.green) << ","
                                    << int(c.colour.red) << "," << int(c.colour.alpha));
    EXPECT_EQ(IsDarkPixel(c.colour), c.dark);
    // The same colour at every position of a 40-pixel row of white, so the
    // vector bodies and the tails both meet it.
    for (PackerKind kind : kAllPackers) {
      if (!PackerAvailable(kind)) continue;
      for (int at : {0, 7, 8, 15, 16, 31, 32, 39}) {
        std::vector<std::uint8_t> bgra(40 * 4, 255);
        std::uint8_t* p = bgra.data() + at * 4;
        p[0] = c.colour.blue;
        p[1] = c.colour.green;
        p[2] = c.colour.red;
        p[3] = c.colour.alpha;
        std::vector<std::uint8_t> expected(5, 0);
        if (c.dark) expected[static_cast<std::size_t>(at / 8)] = static_cast<std::uint8_t>(0x80 >> (at % 8));
        EXPECT_EQ(PackGuarded(kind, bgra, 40), expected) << NameOf(kind) << " at " << at;
      }
    }
  }
}

TEST(RowPacker, PaddingBitsStayZeroForAllDarkRows) {
  for (int width : {1, 7, 9, 10, 17, 33}) {
    const std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * 4, 0);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width + 7) / 8, 0x5A);
    PackDarkRow(bgra.data(), width, out.data());
    const int rest = width % 8;
    EXPECT_EQ(out.back(), rest == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF00 >> rest)) << "width " << width;
  }
}

TEST(RowPacker, ChosenImplementationIsAvailable) {
  EXPECT_TRUE(PackerAvailable(ChosenPacker()));
#if defined(__x86_64__)
  EXPECT_NE(ChosenPacker(), PackerKind::Scalar) << "x86-64 always has SSE2";
#endif
}

}  // namespace
}  // namespace pelcor::raster
