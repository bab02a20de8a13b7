// A page's printed rows and their GS v 0 bands, without a server.
#include <gtest/gtest.h>

#include <algorithm>

#include "escpos_page.h"
#include "gs_v0_stream.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::app {
namespace {

// A page drawn as text, one string a row: '#' black, '.' white; 8 dots a row.
PageRows Page(std::initializer_list<const char*> rows) {
  // One byte a row, so each string must have at least 8 characters: the loop below reads that many
  // without looking for the end.
  PageRows page(1);
  for (const char* text : rows) {
    std::uint8_t byte = 0;
    for (int x = 0; x < 8; ++x) {
      // The leftmost dot is the highest bit: "#......." becomes 0x80 and ".......#" becomes 0x01.
      if (text[x] == '#') byte = static_cast<std::uint8_t>(byte | (0x80 >> x));
    }
    page.Add(&byte);
  }
  return page;
}

// `keptLeading` is how many blank rows may stay above the first black one. With three blank rows
// and 1 kept, printing starts at row 3 - 1 = 2 and covers 4 - 2 = 2 rows; with 5 kept and one
// blank row it starts at row 0.
struct TrimCase {
  const char* name;
  PageRows page;
  std::size_t keptLeading;
  std::size_t first;
  std::size_t count;
};

TEST(PrintedRows, ReceiptEndsWhereItsContentEnds) {
  const TrimCase cases[] = {
      {"blank page prints nothing", Page({"........", "........"}), 0, 0, 0},
      {"blank tail dropped", Page({"#.......", "........", "........"}), 0, 0, 1},
      {"inner blank rows kept", Page({"#.......", "........", ".......#"}), 0, 0, 3},
      {"leading blank beyond the margin dropped", Page({"........", "........", "........", "...#...."}), 1, 2, 2},
      {"leading blank within the margin kept", Page({"........", "...#...."}), 5, 0, 2},
      {"last dot of a row counts", Page({"........", ".......#", "........"}), 0, 1, 1},
  };
  for (const TrimCase& c : cases) {
    const PrintedRows rows = FindPrintedRows(c.page, c.keptLeading);
    EXPECT_EQ(rows.count, c.count) << c.name;
    // When nothing is printed there is no first row to compare.
    if (c.count > 0) {
      EXPECT_EQ(rows.first, c.first) << c.name;
    }
  }
}

TEST(Bands, CarryEveryRowInOrderWithCorrectHeaders) {
  // 50 rows of 3 bytes, each row a distinct pattern: bands of 24, 24, 2.
  PageRows page(3);
  for (int y = 0; y < 50; ++y) {
    // The first byte is the row's own number, so a lost, repeated or swapped row shows up when the
    // stream is read back.
    const std::uint8_t row[3] = {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(0xFF - y), 0x81};
    page.Add(row);
  }
  Bytes out;
  // Starts at row 5 and takes 45 rows, which makes one full band of 24 and a last one of 21.
  ASSERT_TRUE(AppendBands(page, {5, 45}, 24, out));
  const test::PrintedStream read = test::ReadPrintedStream(out);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.commands, (std::vector<std::string>{"GS v 0", "GS v 0"}));
  ASSERT_EQ(read.widthBytes, 3);
  ASSERT_EQ(read.rows.size(), 45u);
  // Headers say 24 then 21 rows; the rows are page rows 5..49.
  EXPECT_EQ(out[6], 24);
  // The first band takes 8 header bytes and 24 * 3 = 72 data bytes, so the second begins at 80 and
  // the low byte of its height is at 86.
  EXPECT_EQ(out[8 + 24 * 3 + 6], 21);
  for (std::size_t y = 0; y < 45; ++y) {
    const std::uint8_t first = static_cast<std::uint8_t>(y + 5);
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(read.rows[y][bit], (first & (0x80 >> bit)) != 0) << y;
    // Dots 16 and 23 are the two ends of the third byte, 0x81, so the right edge of the row is
    // checked too.
    EXPECT_TRUE(read.rows[y][16]);
    EXPECT_TRUE(read.rows[y][23]);
  }
}

// The compact bands of a receipt-like page lay the same dots on the
// virtual printer's paper as the full-width ones, in fewer bytes.
TEST(Bands, CompactBandsPrintTheSamePaper) {
  PageRows page(72);
  for (int y = 0; y < 300; ++y) {
    std::uint8_t row[72] = {};
    const int line = y / 30;
    if (y % 30 < 24 && line % 4 != 3) {
      for (int x = 2 + line; x < 20 + 5 * line && x < 72; x += 1 + (y % 3)) row[x] = static_cast<std::uint8_t>(0x5A ^ y);
    }
    page.Add(row);
  }
  const PrintedRows rows = FindPrintedRows(page, 0);
  Bytes plain, compact;
  ASSERT_TRUE(AppendBands(page, rows, kBandRows, plain));
  ASSERT_TRUE(AppendBands(page, rows, kBandRows, compact, true));
  // The compact stream must be less than half the size of the plain one, not merely smaller.
  EXPECT_LT(compact.size() * 2, plain.size());
  // The two streams differ by design, so they are compared as rendered paper, row by row, and not
  // as bytes.
  const vprinter::RenderResult a = vprinter::Render(plain);
  const vprinter::RenderResult b = vprinter::Render(compact);
  ASSERT_EQ(a.pages.size(), 1u);
  ASSERT_EQ(b.pages.size(), 1u);
  ASSERT_EQ(a.pages[0].Length(), b.pages[0].Length());
  for (int y = 0; y < a.pages[0].Length(); ++y) {
    const std::uint8_t* left = a.pages[0].Row(y);
    ASSERT_TRUE(std::equal(left, left + a.pages[0].BytesPerRow(), b.pages[0].Row(y))) << "row " << y;
  }
}

TEST(Bands, RefuseWhatTheCommandCannotCarry) {
  Bytes out;
  EXPECT_FALSE(AppendBands(PageRows(0), {0, 1}, 24, out));
  // The command's width field has 16 bits, so 65535 bytes is the most it can say. The range is
  // empty here, so the width alone must cause the refusal.
  EXPECT_FALSE(AppendBands(PageRows(70000), {0, 0}, 24, out));
  EXPECT_FALSE(AppendBands(Page({"#......."}), {0, 1}, 0, out));
  // A refusal must leave the output untouched, without half a command in it.
  EXPECT_TRUE(out.empty());
}

TEST(JobCommands, DensityStepsCoverTheDarknessRange) {
  // The cases sit on both sides of each step and agree with darkness / 25 held to 0 to 3: 49 gives
  // 1, 50 gives 2, and 100 would give 4 but stays at 3.
  const std::pair<int, int> cases[] = {{-20, 0}, {0, 0}, {24, 0}, {25, 1}, {49, 1}, {50, 2},
                                       {74, 2}, {75, 3}, {100, 3}, {250, 3}};
  for (const auto& [darkness, step] : cases) EXPECT_EQ(DensityStep(darkness), step) << darkness;
  EXPECT_EQ(DensityCommand(2), (Bytes{0x1B, 0xFD, 0x02}));
}

TEST(JobCommands, ChoicesParseAndTrimForcesACut) {
  EXPECT_EQ(ParseDrawerMoment("before"), DrawerMoment::kBefore);
  EXPECT_EQ(ParseDrawerMoment("after"), DrawerMoment::kAfter);
  EXPECT_EQ(ParseDrawerMoment("none"), DrawerMoment::kNone);
  // An unknown word gives no value, so a caller can tell it from a chosen "none".
  EXPECT_FALSE(ParseDrawerMoment("sometimes").has_value());
  EXPECT_EQ(ParseCutMoment("page"), CutMoment::kPage);
  EXPECT_FALSE(ParseCutMoment("").has_value());
  // Trimming turns "no cut" into one cut at the end of the job, but leaves a cut after each page
  // as it is.
  EXPECT_EQ(EffectiveCut(CutMoment::kNone, true), CutMoment::kJob);
  EXPECT_EQ(EffectiveCut(CutMoment::kNone, false), CutMoment::kNone);
  EXPECT_EQ(EffectiveCut(CutMoment::kPage, true), CutMoment::kPage);
}

}  // namespace
}  // namespace pelcor::app
