// Raster pages of any size, depth and colour space made into the roll's
// dots: which headers are refused and why, how a page is placed on the roll,
// and the dots that come out.
#include "raster_page.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelcor::app {
namespace {

// A roll row is 576 dots, or 72 bytes. The row counts, margins and dot ranges expected below are
// worked out from this width.
constexpr RollGeometry kRoll80{576, 203, 203};

// Derives the pixel and line sizes from the other values, so the header agrees with itself: 577
// dots of 8-bit sRGB give 24 bits a pixel and 1731 bytes a line, and 576 one-bit dots give 72
// bytes. Cases that need a contradiction start from such a header and change it with Lying or
// With.
cups_page_header2_t Header(unsigned width, unsigned height, cups_cspace_t space, unsigned bitsPerColor,
                           unsigned components, unsigned dpi = 203) {
  cups_page_header2_t header{};
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsColorSpace = space;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsBitsPerColor = bitsPerColor;
  header.cupsBitsPerPixel = bitsPerColor * components;
  header.cupsNumColors = components;
  header.cupsBytesPerLine = (width * header.cupsBitsPerPixel + 7) / 8;
  header.HWResolution[0] = header.HWResolution[1] = dpi;
  return header;
}

// A matrix that makes every dot darker than mid-grey black, and no other.
struct HalfMatrix {
  DitherMatrix values;
  HalfMatrix() { std::memset(values, 127, sizeof values); }
};

// PAPPL's clustered matrix holds 0 and 255: full ink and white must still
// come out black and white.
struct ExtremeMatrix {
  DitherMatrix values;
  // The two extremes alternate like a chessboard, so neighbouring dots in a row or column meet
  // opposite thresholds.
  ExtremeMatrix() {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) values[y][x] = static_cast<unsigned char>((x + y) % 2 == 0 ? 0 : 255);
  }
};

using Rows = std::vector<std::vector<bool>>;

// Takes a page the way a caller of the converter would: plan it, feed it row by row, finish it,
// and collect the roll rows handed to the callback. The result has one bool per roll dot, true for
// black.
Rows Convert(const cups_page_header2_t& header, const std::vector<std::vector<std::uint8_t>>& input,
             const DitherMatrix& dither, PagePlacement placement = PagePlacement::kFit) {
  const PagePlanResult planned = PlanPage(header, kRoll80, placement);
  EXPECT_TRUE(planned.plan.has_value());
  Rows rows;
  // EXPECT_TRUE above records a failure but does not return, so this keeps the missing plan from
  // being dereferenced.
  if (!planned.plan) return rows;
  // The bits are unpacked inside the callback, high bit first, so the pointer is not used after
  // the callback returns.
  PageConverter converter(header, kRoll80, *planned.plan, dither, [&](const std::uint8_t* bits) {
    std::vector<bool> row(kRoll80.widthDots);
    for (unsigned x = 0; x < kRoll80.widthDots; ++x) row[x] = (bits[x / 8] & (0x80u >> (x % 8))) != 0;
    rows.push_back(row);
  });
  for (const auto& row : input) converter.AddRow(row.data());
  converter.Finish();
  // Counted after Finish, so that rows emitted by that call are included in the comparison with
  // the plan.
  EXPECT_EQ(rows.size(), planned.plan->rows);
  return rows;
}

// Counts over the half-open range from..to, so adjoining ranges such as 0..288 and 288..576 share
// no dot. The upper end must not exceed the row's size.
std::size_t BlackIn(const std::vector<bool>& row, unsigned from, unsigned to) {
  std::size_t count = 0;
  for (unsigned x = from; x < to; ++x) count += row[x] ? 1 : 0;
  return count;
}

struct HeaderCase {
  std::string name;
  cups_page_header2_t header;
  bool printable;
  // Compared just when a refusal comes back; the printable cases leave it value-initialised.
  PageFault fault;  // when not printable
};

// Breaks the agreement between the header's sizes by adding signed changes. A change of -1149
// turns the 1725 bytes of a 1725-dot grey line into 576, and -16 turns sRGB's 24 bits a pixel into
// 8. The header is passed by value, so the caller's copy stays as it was.
cups_page_header2_t Lying(cups_page_header2_t header, int bytesPerLineChange, int bitsPerPixelChange = 0) {
  header.cupsBytesPerLine = static_cast<unsigned>(static_cast<int>(header.cupsBytesPerLine) + bytesPerLineChange);
  header.cupsBitsPerPixel = static_cast<unsigned>(static_cast<int>(header.cupsBitsPerPixel) + bitsPerPixelChange);
  return header;
}

// Takes a plain function pointer, which the captureless lambdas in the table convert to.
cups_page_header2_t With(cups_page_header2_t header, void (*change)(cups_page_header2_t&)) {
  change(header);
  return header;
}

TEST(RasterPageTest, HeadersArePrintedOrRefusedWithTheirReason) {
  // The refused cases each depart from a usable header in one respect, so the fault can be put
  // down to that. Sizes that are zero or contradict each other count as malformed; a consistent
  // page in a form or width the converter does not take counts as unsupported.
  const std::vector<HeaderCase> cases = {
      {"black_1", Header(576, 10, CUPS_CSPACE_K, 1, 1), true, {}},
      {"sgray_8", Header(1725, 10, CUPS_CSPACE_SW, 8, 1), true, {}},
      {"srgb_8", Header(577, 10, CUPS_CSPACE_SRGB, 8, 3), true, {}},
      {"adobe-rgb_16", Header(8, 10, CUPS_CSPACE_ADOBERGB, 16, 3), true, {}},
      {"sgray_16", Header(10000, 10, CUPS_CSPACE_SW, 16, 1), true, {}},
      {"cmyk_8", Header(300, 10, CUPS_CSPACE_CMYK, 8, 4), true, {}},
      {"no width", Header(0, 10, CUPS_CSPACE_SW, 8, 1), false, PageFault::kMalformed},
      {"no height", Header(576, 0, CUPS_CSPACE_SW, 8, 1), false, PageFault::kMalformed},
      {"bytes per line too small", Lying(Header(1725, 10, CUPS_CSPACE_SW, 8, 1), -1149), false, PageFault::kMalformed},
      {"bytes per line too large", Lying(Header(576, 10, CUPS_CSPACE_K, 1, 1), 1), false, PageFault::kMalformed},
      {"bits per pixel lie", Lying(Header(576, 10, CUPS_CSPACE_SRGB, 8, 3), 0, -16), false, PageFault::kMalformed},
      {"no resolution", With(Header(576, 10, CUPS_CSPACE_SW, 8, 1), [](auto& h) { h.HWResolution[0] = 0; }), false,
       PageFault::kMalformed},
      {"banded", With(Header(576, 10, CUPS_CSPACE_SRGB, 8, 3), [](auto& h) { h.cupsColorOrder = CUPS_ORDER_BANDED; }),
       false, PageFault::kUnsupported},
      {"Lab", Header(576, 10, CUPS_CSPACE_CIELab, 8, 3), false, PageFault::kUnsupported},
      {"4 bits", Header(576, 10, CUPS_CSPACE_SW, 4, 1), false, PageFault::kUnsupported},
      {"one-bit colour", Header(576, 10, CUPS_CSPACE_SRGB, 1, 3), false, PageFault::kUnsupported},
      {"200000 wide", Header(200000, 10, CUPS_CSPACE_SW, 8, 1), false, PageFault::kUnsupported},
  };
  for (const HeaderCase& c : cases) {
    const std::optional<PageRefusal> refusal = CheckPageHeader(c.header);
    // Non-fatal checks let the remaining cases run after one fails, and the case's name tells
    // which it was.
    EXPECT_EQ(!refusal.has_value(), c.printable) << c.name;
    if (refusal) {
      EXPECT_EQ(refusal->fault, c.fault) << c.name;
      EXPECT_FALSE(refusal->message.empty()) << c.name;
    }
  }
}

TEST(RasterPageTest, PagesAreFittedToTheRollOrPlacedAtTheirOwnSize) {
  struct PlanCase {
    cups_page_header2_t header;
    PagePlacement placement;
    std::uint64_t rows;
    // Where the page's left edge falls, in roll dots. It is negative when the page is wider than
    // the roll and is cut on both sides.
    double firstColumn;
  };
  // Fitting scales the height by the same factor as the width: 2233 * 576 / 1725 is 745.6, hence
  // 746 rows, and one row of an 8-dot page becomes 72. At actual size the resolution decides: 600
  // x 300 dots at 300 dpi become 406 x 203 at 203 dpi, with a margin of 85 dots. The 1725-dot page
  // starts at -574.5.
  const std::vector<PlanCase> cases = {
      {Header(576, 100, CUPS_CSPACE_K, 1, 1), PagePlacement::kFit, 100, 0},
      // CUPS's Letter page at 203 dpi: a third of its size.
      {Header(1725, 2233, CUPS_CSPACE_SW, 8, 1), PagePlacement::kFit, 746, 0},
      {Header(8, 1, CUPS_CSPACE_SW, 8, 1), PagePlacement::kFit, 72, 0},
      // 300 dpi: the same physical proportions at 203 dpi.
      {Header(600, 300, CUPS_CSPACE_SW, 8, 1, 300), PagePlacement::kFit, 288, 0},
      {Header(600, 300, CUPS_CSPACE_SW, 8, 1, 300), PagePlacement::kActualSize, 203, (576 - 406.0) / 2},
      {Header(1725, 10, CUPS_CSPACE_SW, 8, 1), PagePlacement::kActualSize, 10, (576 - 1725.0) / 2},
  };
  for (const PlanCase& c : cases) {
    const PagePlanResult planned = PlanPage(c.header, kRoll80, c.placement);
    // Fatal, because the next checks dereference the plan.
    ASSERT_TRUE(planned.plan) << c.header.cupsWidth;
    EXPECT_EQ(planned.plan->rows, c.rows) << c.header.cupsWidth << "x" << c.header.cupsHeight;
    EXPECT_DOUBLE_EQ(planned.plan->firstColumn, c.firstColumn) << c.header.cupsWidth;
  }
  // 8 dots wide and 100000 tall would be 7.2 million rows when fitted.
  const PagePlanResult tooLong = PlanPage(Header(8, 100000, CUPS_CSPACE_SW, 8, 1), kRoll80, PagePlacement::kFit);
  EXPECT_FALSE(tooLong.plan);
  ASSERT_TRUE(tooLong.refusal);
  EXPECT_EQ(tooLong.refusal->fault, PageFault::kUnsupported);
}

TEST(RasterPageTest, OneBitPageAsWideAsTheRollComesOutDotForDot) {
  const cups_page_header2_t header = Header(576, 40, CUPS_CSPACE_K, 1, 1);
  // A fixed seed gives the same page on each run, so a failing dot can be found again.
  std::mt19937 random(7);
  std::vector<std::vector<std::uint8_t>> input(40, std::vector<std::uint8_t>(72));
  for (auto& row : input)
    for (auto& byte : row) byte = static_cast<std::uint8_t>(random());
  const ExtremeMatrix matrix;
  // Thresholds of 0 and 255 are the hardest for this page: a comparison wrong at either end would
  // flip dots in a chessboard pattern.
  const Rows rows = Convert(header, input, matrix.values);
  ASSERT_EQ(rows.size(), 40u);
  for (unsigned y = 0; y < 40; ++y) {
    for (unsigned x = 0; x < 576; ++x) {
      // In the black colour space a set bit is ink, as it is in the output, so the bits compare
      // without inversion.
      ASSERT_EQ(rows[y][x], (input[y][x / 8] & (0x80u >> (x % 8))) != 0) << x << "," << y;
    }
  }
}

// Every colour space and depth: a page whose left half is full ink and whose
// right half is white, twice as wide as the roll, comes out as the left
// half of the roll black and the rest white.
TEST(RasterPageTest, EveryColourSpaceShowsInkAndWhiteWhereThePageHasThem) {
  struct SpaceCase {
    const char* name;
    cups_cspace_t space;
    unsigned bits;
    unsigned components;
    // The polarity depends on the space: ink is 0 in grey and RGB but the highest value in black
    // and CMY. The CMYK case uses the black channel alone.
    std::vector<std::uint8_t> ink;    // one pixel of full ink, as stored
    std::vector<std::uint8_t> paper;  // one white pixel
  };
  const std::vector<SpaceCase> cases = {
      {"sgray_8", CUPS_CSPACE_SW, 8, 1, {0}, {255}},
      {"black_8", CUPS_CSPACE_K, 8, 1, {255}, {0}},
      {"srgb_8", CUPS_CSPACE_SRGB, 8, 3, {0, 0, 0}, {255, 255, 255}},
      {"rgb_8", CUPS_CSPACE_RGB, 8, 3, {0, 0, 0}, {255, 255, 255}},
      {"cmyk_8", CUPS_CSPACE_CMYK, 8, 4, {0, 0, 0, 255}, {0, 0, 0, 0}},
      {"cmy_8", CUPS_CSPACE_CMY, 8, 3, {255, 255, 255}, {0, 0, 0}},
      {"sgray_16", CUPS_CSPACE_SW, 16, 1, {0, 0}, {255, 255}},
      {"srgb_16", CUPS_CSPACE_SRGB, 16, 3, {0, 0, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255}},
  };
  const ExtremeMatrix matrix;
  for (const SpaceCase& c : cases) {
    // Twice the roll's width, so the page is halved: 20 rows become 10, and the edge at column 576
    // falls exactly between roll dots 287 and 288. No roll dot mixes ink with white, which lets
    // the counts below be exact.
    const cups_page_header2_t header = Header(1152, 20, c.space, c.bits, c.components);
    std::vector<std::uint8_t> row;
    for (unsigned x = 0; x < 1152; ++x) {
      const auto& pixel = x < 576 ? c.ink : c.paper;
      row.insert(row.end(), pixel.begin(), pixel.end());
    }
    // Catches a table entry whose pixel bytes do not match its bits and components, before the
    // converter reads the row.
    ASSERT_EQ(row.size(), header.cupsBytesPerLine) << c.name;
    const Rows rows = Convert(header, std::vector<std::vector<std::uint8_t>>(20, row), matrix.values);
    ASSERT_EQ(rows.size(), 10u) << c.name;
    for (const auto& out : rows) {
      EXPECT_EQ(BlackIn(out, 0, 288), 288u) << c.name;
      EXPECT_EQ(BlackIn(out, 288, 576), 0u) << c.name;
    }
  }
}

TEST(RasterPageTest, GreyIsDitheredAndANarrowPageIsStretchedAcrossTheRoll) {
  // 8 dots: black, mid-grey, white, black, white, white, white, black.
  const std::vector<std::uint8_t> row = {0, 100, 255, 0, 255, 255, 255, 0};
  const HalfMatrix matrix;
  const Rows rows = Convert(Header(8, 1, CUPS_CSPACE_SW, 8, 1), {row}, matrix.values);
  // Each page dot becomes a square of 72 by 72 roll dots, so page dot n covers roll dots 72n to
  // 72n + 71; the last one starts at 504.
  ASSERT_EQ(rows.size(), 72u);  // one page row, 72 dots tall
  for (const auto& out : rows) {
    EXPECT_EQ(BlackIn(out, 0, 72), 72u);
    EXPECT_EQ(BlackIn(out, 72, 144), 72u);  // 100 is darker than the half matrix's 127
    EXPECT_EQ(BlackIn(out, 144, 216), 0u);
    EXPECT_EQ(BlackIn(out, 216, 288), 72u);
    EXPECT_EQ(BlackIn(out, 504, 576), 72u);
  }
}

TEST(RasterPageTest, APageWiderThanTheRollAtItsOwnSizeIsCentredAndClipped) {
  // 1725 dots: a black band in the middle 576 dots, white elsewhere.
  std::vector<std::uint8_t> row(1725, 255);
  // Columns 574 to 1149 are black, 576 in all. Centring puts the page's left edge at -574.5, so
  // the roll's last dot spans 1149.5 to 1150.5, half black and half white. It may come out either
  // way, which is why 575 black dots are enough.
  for (unsigned x = 574; x < 1150; ++x) row[x] = 0;
  const ExtremeMatrix matrix;
  const Rows rows = Convert(Header(1725, 4, CUPS_CSPACE_SW, 8, 1), std::vector<std::vector<std::uint8_t>>(4, row),
                            matrix.values, PagePlacement::kActualSize);
  // Page and roll have the same resolution, so at actual size four rows stay four.
  ASSERT_EQ(rows.size(), 4u);
  // The page's column 574.5 lands on the roll's first dot.
  for (const auto& out : rows) EXPECT_GE(BlackIn(out, 0, 576), 575u);
}

}  // namespace
}  // namespace pelcor::app
