// The two dot layouts built from a picture: raster rows (with rows below the
// picture) and NV columns (with the 8 x 8 block transpose).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/one_bit.h"

namespace pelcor::raster {
namespace {

// About one dot in three is dark. The generator comes in by reference, so successive calls
// continue one sequence, and a fixed seed in the test gives the same pictures on each run.
Picture RandomPicture(std::mt19937& random, int width, int height, bool outsideDark) {
  Picture picture(width, height, outsideDark);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.SetDark(x, y, (random() % 3) == 0);
  }
  return picture;
}

// Bit 0 is the leftmost dot, the byte's highest bit. Using at() makes a buffer that is too short
// throw rather than be read past its end.
bool BitAt(const std::vector<std::uint8_t>& bytes, std::size_t byte, int bit) {
  return (bytes.at(byte) & (0x80 >> bit)) != 0;
}

struct Size {
  int width;
  int height;
};
// Widths and heights just below, on and just above a multiple of eight, where rounding up to whole
// bytes or blocks goes wrong first, and shapes much longer one way than the other.
const Size kSizes[] = {{1, 1}, {7, 1}, {8, 8}, {9, 9}, {10, 3}, {16, 17}, {23, 7}, {64, 64}, {13, 70}, {70, 13}};

TEST(BuildRasterRows, EveryDotMatchesThePictureInsideAndTheOutsideColourBelow) {
  std::mt19937 random(11);
  for (bool outsideDark : {false, true}) {
    for (Size size : kSizes) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " outside dark " << outsideDark);
      const Picture picture = RandomPicture(random, size.width, size.height, outsideDark);
      // Rounded up to whole bytes: a width of 9 takes 2 bytes and leaves 7 padding bits.
      const std::size_t bytesPerRow = static_cast<std::size_t>(size.width + 7) / 8;
      // A window that starts inside and runs 5 rows past the bottom.
      const int first = size.height / 2;
      // For 16 x 17 the window starts at row 8 and has 14 rows: 9 of the picture and 5 below it.
      const int count = size.height - first + 5;
      const std::vector<std::uint8_t> rows = BuildRasterRows(picture, first, count);
      ASSERT_EQ(rows.size(), bytesPerRow * static_cast<std::size_t>(count));
      for (int j = 0; j < count; ++j) {
        for (int x = 0; x < static_cast<int>(bytesPerRow * 8); ++x) {
          // Padding to the right must be white even when the outside is dark. The width test
          // therefore comes first, and IsDark answers with the outside colour only for rows below
          // the picture.
          const bool expected = x < size.width && picture.IsDark(x, first + j);
          ASSERT_EQ(BitAt(rows, static_cast<std::size_t>(j) * bytesPerRow + static_cast<std::size_t>(x / 8), x % 8), expected)
              << "row " << first + j << " column " << x;
        }
      }
    }
  }
}

TEST(BuildRasterRows, RowWidthsAndPaddingBits) {
  struct Case {
    int width;
    std::vector<std::uint8_t> allDarkRow;
  };
  const Case cases[] = {
      {10, {0xFF, 0xC0}},  // only bits 7 and 6 of the second byte can be set
      {8, {0xFF}},
      {7, {0xFE}},  // bit 0 is always 0
      {17, {0xFF, 0xFF, 0x80}},
  };
  for (const Case& c : cases) {
    // The outside is dark, but just row 0 is painted, so row 1 shows whether unpainted dots inside
    // the picture stay white.
    Picture picture(c.width, 2, true);
    for (int x = 0; x < c.width; ++x) picture.SetDark(x, 0, true);
    const std::vector<std::uint8_t> rows = BuildRasterRows(picture, 0, 4);
    const std::size_t n = c.allDarkRow.size();
    ASSERT_EQ(rows.size(), 4 * n) << "width " << c.width;
    EXPECT_EQ(std::vector<std::uint8_t>(rows.begin(), rows.begin() + static_cast<long>(n)), c.allDarkRow);
    EXPECT_EQ(std::vector<std::uint8_t>(rows.begin() + static_cast<long>(n), rows.begin() + static_cast<long>(2 * n)),
              std::vector<std::uint8_t>(n, 0));
    // Rows 2 and 3 lie below the picture; its outside is dark.
    EXPECT_EQ(std::vector<std::uint8_t>(rows.begin() + static_cast<long>(2 * n), rows.end()),
              [&] { auto v = c.allDarkRow; v.insert(v.end(), c.allDarkRow.begin(), c.allDarkRow.end()); return v; }());
  }
}

TEST(BuildRasterRows, EmptyPictureGivesAnEmptyBuffer) {
  EXPECT_TRUE(BuildRasterRows(Picture(), 0, 0).empty());
  EXPECT_TRUE(BuildNvColumns(Picture()).empty());
}

// The buffer starts too long and full of 0xEE, so a stale byte or an unchanged size would show.
// Thirty dots take 4 bytes a row, and 4 rows make 16 bytes; rows 8 and 9 are in the picture, 10
// and 11 below it.
TEST(BuildRasterRows, IntoReusesTheBufferAndResizesIt) {
  std::mt19937 random(3);
  const Picture picture = RandomPicture(random, 30, 10, false);
  std::vector<std::uint8_t> band(1000, 0xEE);
  BuildRasterRowsInto(picture, 8, 4, band);
  EXPECT_EQ(band, BuildRasterRows(picture, 8, 4));
  EXPECT_EQ(band.size(), 16u);
}

TEST(BuildNvColumns, EveryDotMatchesThePictureAndTheRestIsWhite) {
  std::mt19937 random(5);
  for (Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // A dark outside must not leak into the padding of the column layout.
    const Picture picture = RandomPicture(random, size.width, size.height, true);
    const std::size_t xBytes = static_cast<std::size_t>(size.width + 7) / 8;
    const std::size_t yBytes = static_cast<std::size_t>(size.height + 7) / 8;
    const std::vector<std::uint8_t> columns = BuildNvColumns(picture);
    ASSERT_EQ(columns.size(), xBytes * yBytes * 8);
    for (int c = 0; c < static_cast<int>(xBytes * 8); ++c) {
      for (int y = 0; y < static_cast<int>(yBytes * 8); ++y) {
        const bool expected = c < size.width && y < size.height && picture.IsDark(c, y);
        // Each column takes yBytes bytes, top dot in the highest bit. At 13 x 70, yBytes is 9, so
        // column 5, row 20 is in byte 5 * 9 + 2 = 47, bit 4.
        ASSERT_EQ(BitAt(columns, static_cast<std::size_t>(c) * yBytes + static_cast<std::size_t>(y / 8), y % 8), expected)
            << "column " << c << " row " << y;
      }
    }
  }
}

TEST(BuildNvColumns, TenByThreeHoldsOneByteAColumn) {
  // Column c is dark in row 0 when c is even, in row 1 when c < 5, in row 2
  // always.
  Picture picture(10, 3, true);
  for (int c = 0; c < 10; ++c) {
    picture.SetDark(c, 0, c % 2 == 0);
    picture.SetDark(c, 1, c < 5);
    picture.SetDark(c, 2, true);
  }
  // Column 0 is dark in all three rows, giving 0xE0; column 1 lacks row 0, giving 0x60; column 5
  // has just row 2, giving 0x20; column 6 has rows 0 and 2, giving 0xA0. The last six columns pad
  // the width to 16 and stay white despite the dark outside.
  const std::vector<std::uint8_t> expected = {0xE0, 0x60, 0xE0, 0x60, 0xE0, 0x20, 0xA0, 0x20,
                                              0xA0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(BuildNvColumns(picture), expected);
}

}  // namespace
}  // namespace pelcor::raster
