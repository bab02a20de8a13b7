// Pictures sent by the library's exports come out on the rendered paper dot
// for dot: whole, in bands, and stored as an NV picture then printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/image_writers.h"
#include "render_helpers.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/interpreter.h"

namespace vprinter {
namespace {

using pelcor::test::Rgba;

// A pattern with no regularity a layout mistake could hide behind.
bool PatternDot(int x, int y) {
  // The casts make the products unsigned, so large ones wrap instead of overflowing a signed int.
  // The shifts below fold high bits into the low ones, as the result is read from the lowest two
  // bits alone. Roughly one dot in four is dark; (0, 0) hashes to 0 and is dark.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 3) == 0;
}

enum class Export { kWhole, kBands, kNvThenPrint };

// The cases are filled in by position, so the order of the fields matters. wide and tall are
// worked out from nvMode whatever the export, so it has to stay 0 except for kNvThenPrint. A
// kBands case needs a bandHeight above 0, because RoundUp divides by it.
struct RasterCase {
  const char* name;
  Export how;
  int width;
  int height;
  int paperWidth = 576;
  int bandHeight = 0;
  int nvMode = 0;  // FS p m: 1 double width, 2 double height, 3 both
};

// GoogleTest uses this to print the parameter by name in its messages.
std::ostream& operator<<(std::ostream& out, const RasterCase& c) { return out << c.name; }

// The bytes the library sends for the case's picture, through the capture port.
std::vector<std::uint8_t> Capture(const RasterCase& c) {
  pelcor::test::TempWorkDir dir;
  const std::string path = (dir.Path() / "picture.png").string();
  const auto fill = [&c](int y, Rgba* row) {
    for (int x = 0; x < c.width; ++x) row[x] = PatternDot(x, y) ? pelcor::test::kBlack : pelcor::test::kWhite;
  };
  // EXPECT, not ASSERT: a fatal assertion returns void and would not compile in a function that
  // returns a value. After a failure here the run goes on, and the caller checks for empty bytes.
  EXPECT_TRUE(pelcor::test::WritePng(path, c.width, c.height, fill));
  EXPECT_EQ(ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0), ZQ_STATUS_OK);
  switch (c.how) {
    case Export::kWhole: EXPECT_EQ(ZqprintRPicture(path.c_str()), ZQ_STATUS_OK); break;
    case Export::kBands: EXPECT_EQ(ZqprintRPictureBand(path.c_str(), c.bandHeight), ZQ_STATUS_OK); break;
    case Export::kNvThenPrint: {
      EXPECT_EQ(ZqDefineNVPicture(path.c_str()), ZQ_STATUS_OK);
      // The define call only stores the picture, so the print command is sent raw: FS p, picture
      // number 1, then the size mode.
      const std::uint8_t print[] = {0x1C, 0x70, 0x01, static_cast<std::uint8_t>(c.nvMode)};
      EXPECT_EQ(ZqWritedata(print, 4), 4);
      break;
    }
  }
  // The port is closed before its output is read back from cmd.dat; dir has to outlive that read.
  ZqCloseDevice();
  return pelcor::test::ReadFileBytes(dir.Path() / "cmd.dat");
}

// Next multiple of `to`, for n of 0 or more: 40 by 7 gives 46 / 7 * 7 = 42, while 48 by 16 stays
// 48.
int RoundUp(int n, int to) { return (n + to - 1) / to * to; }

// The plain TESTs below share this name but not the fixture; the instantiation's prefix puts the
// parameterised ones in a suite of their own, Exports/RasterRender.
class RasterRender : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasterRender, EveryDotAsSent) {
  const RasterCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = Capture(c);
  ASSERT_FALSE(bytes.empty());
  PrinterConfig config;
  config.widthDots = c.paperWidth;
  const RenderResult result = Render(bytes, config);
  ASSERT_EQ(result.pages.size(), 1u);
  const Page& page = result.pages[0];

  const int wide = (c.nvMode & 1) ? 2 : 1, tall = (c.nvMode & 2) ? 2 : 1;
  // Bands go out at full height, so 5 rows in bands of 64 take 64. An NV picture is stored in
  // whole bytes of 8 rows: 21 rows become 24, and double height makes them 48.
  int expectedLength = c.height;
  if (c.how == Export::kBands) expectedLength = RoundUp(c.height, c.bandHeight);
  if (c.how == Export::kNvThenPrint) expectedLength = RoundUp(c.height, 8) * tall;
  EXPECT_EQ(page.Length(), expectedLength);

  // Band rows past the picture take its outside colour: the bottom-left
  // pixel's, as the library pads them.
  const bool padDark = c.how == Export::kBands && PatternDot(0, c.height - 1);
  // Counts the mismatches but prints only the first five, so a shifted picture does not flood the
  // log.
  int wrong = 0;
  for (int y = 0; y < page.Length(); ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      // Integer division leads a paper dot back to its source dot: at double size (5, 7) comes
      // from (2, 3).
      const int sx = x / wide, sy = y / tall;
      // Right of the picture the paper stays white, even beside dark padding rows. Columns cut off
      // by narrow paper are never visited, since x stops at the page's width.
      const bool expected = sx < c.width && (sy < c.height ? PatternDot(sx, sy) : padDark);
      if (page.Dot(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "dot (" << x << ", " << y << ") is " << page.Dot(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Width 203 needs 26 bytes a row, and the 5 spare bits must print nothing. The two 20-dot-wide
// band cases cover both padding colours: the bottom-left dot is dark at height 5 and light at
// height 6.
INSTANTIATE_TEST_SUITE_P(
    Exports, RasterRender,
    ::testing::Values(RasterCase{"whole_full_width", Export::kWhole, 576, 37},
                      RasterCase{"whole_odd_width", Export::kWhole, 203, 19},
                      RasterCase{"whole_on_58mm", Export::kWhole, 384, 11, 384},
                      RasterCase{"whole_wider_than_paper", Export::kWhole, 600, 9, 576},
                      RasterCase{"bands_of_7", Export::kBands, 131, 40, 576, 7},
                      RasterCase{"bands_exact", Export::kBands, 64, 48, 576, 16},
                      RasterCase{"band_taller_than_picture", Export::kBands, 20, 5, 576, 64},
                      RasterCase{"band_padding_light", Export::kBands, 20, 6, 576, 64},
                      RasterCase{"nv_normal", Export::kNvThenPrint, 100, 30},
                      RasterCase{"nv_double_width", Export::kNvThenPrint, 77, 13, 576, 0, 1},
                      RasterCase{"nv_quadruple", Export::kNvThenPrint, 50, 21, 576, 0, 3}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(RasterRender, PictureWiderThanThePaperIsReported) {
  const std::vector<std::uint8_t> bytes = Capture({"wide", Export::kWhole, 600, 4});
  const RenderResult result = Render(bytes);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].kind, PrinterEvent::Kind::kMalformed);
  EXPECT_EQ(result.events[0].offset, 0u);
}

// GS v 0's scaled modes double columns, rows or both, dot for dot.
TEST(RasterRender, ScaledModesRepeatEveryDot) {
  // The digit forms carry the same low two bits as the plain values, 0x31 & 3 = 1 and 0x33 & 3 =
  // 3, so the masks below serve both.
  for (int mode : {0, 1, 2, 3, 0x31, 0x33}) {  // and the digit forms '1' and '3'
    const int wide = (mode & 1) ? 2 : 1, tall = (mode & 2) ? 2 : 1;
    // Width in bytes, then height in dots, both low byte first: 3 bytes by 5 rows is 24 × 5 dots.
    std::vector<std::uint8_t> bytes = {0x1D, 0x76, 0x30, static_cast<std::uint8_t>(mode), 3, 0, 5, 0};
    for (int y = 0; y < 5; ++y) {
      for (int b = 0; b < 3; ++b) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          // The highest bit is the leftmost dot.
          if (PatternDot(b * 8 + bit, y)) byte = static_cast<std::uint8_t>(byte | (0x80 >> bit));
        }
        bytes.push_back(byte);
      }
    }
    const RenderResult result = Render(bytes);
    ASSERT_EQ(result.pages.size(), 1u) << mode;
    const Page& page = result.pages[0];
    ASSERT_EQ(page.Length(), 5 * tall) << mode;
    for (int y = 0; y < page.Length(); ++y) {
      for (int x = 0; x < page.Width(); ++x) {
        const bool expected = x < 24 * wide && PatternDot(x / wide, y / tall);
        ASSERT_EQ(page.Dot(x, y), expected) << "mode " << mode << " at " << x << "," << y;
      }
    }
  }
}

// ESC * puts its columns into the line: 24-dot double density is one dot a
// bit, 8-dot single density doubles columns and triples rows.
TEST(RasterRender, ColumnImagesScaleByTheirDensity) {
  struct Mode {
    int m;
    int wide;
    int tall;
  };
  for (const Mode mode : {Mode{33, 1, 1}, Mode{32, 2, 1}, Mode{1, 1, 3}, Mode{0, 2, 3}}) {
    // Modes 32 and 33 send three bytes a column, 24 dots; modes 0 and 1 send one, 8 dots.
    const int byteRows = mode.m >= 32 ? 3 : 1;
    // The count is in columns, not bytes: 5 columns are followed by 15 data bytes in the 24-dot
    // modes and by 5 in the others.
    std::vector<std::uint8_t> bytes = {0x1B, 0x2A, static_cast<std::uint8_t>(mode.m), 5, 0};
    for (int x = 0; x < 5; ++x) {
      for (int k = 0; k < byteRows; ++k) {
        std::uint8_t b = 0;
        for (int bit = 0; bit < 8; ++bit) {
          // Data runs down a column before moving right, with the highest bit on top.
          if (PatternDot(x, k * 8 + bit)) b = static_cast<std::uint8_t>(b | (0x80 >> bit));
        }
        bytes.push_back(b);
      }
    }
    // The image waits in the line like text, so a line feed is needed to print it.
    bytes.push_back(0x0A);
    const RenderResult result = Render(bytes);
    ASSERT_EQ(result.pages.size(), 1u) << mode.m;
    const Page& page = result.pages[0];
    // All four modes cover 24 rows, 3 × 8 × 1 or 1 × 8 × 3.
    for (int y = 0; y < byteRows * 8 * mode.tall; ++y) {
      for (int x = 0; x < 5 * mode.wide; ++x) {
        ASSERT_EQ(page.Dot(x, y), PatternDot(x / mode.wide, y / mode.tall))
            << mode.m << " at " << x << "," << y;
      }
      // The column just past the image must be blank, which catches an image drawn too wide.
      ASSERT_FALSE(page.Dot(5 * mode.wide, y)) << mode.m;
    }
  }
}

}  // namespace
}  // namespace vprinter

namespace vprinter {
namespace {

// A column image that does not fit the rest of the line starts the next one,
// whole.
TEST(RasterRender, ColumnImageThatDoesNotFitStartsTheNextLine) {
  // 47 characters of 12 dots use 564 of the 576 dots, leaving 12 for an image 24 wide. Its 72
  // bytes of 0xFF make a solid 24 × 24 square.
  const test::Bytes bytes = test::Join(
      {test::Text(std::string(47, 'W')), {0x1B, 0x2A, 33, 24, 0}, test::Bytes(24 * 3, 0xFF), {0x0A}});
  const RenderResult result = Render(bytes);
  ASSERT_EQ(result.pages.size(), 1u);
  const Page& page = result.pages[0];
  // The text line takes rows 0 to 29, so the square begins at row 30 and at the left edge; a split
  // image would leave gaps here.
  for (int y = 30; y < 54; ++y) {
    for (int x = 0; x < 24; ++x) ASSERT_TRUE(page.Dot(x, y)) << x << "," << y;
    ASSERT_FALSE(page.Dot(24, y));
  }
  // Two lines of 30 dots: the 24-dot image does not change the line spacing.
  EXPECT_EQ(page.Length(), 60);
}

}  // namespace
}  // namespace vprinter
