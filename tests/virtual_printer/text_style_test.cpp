// Text styles change the dots they should; justification, margins, tabs and
// feeds put text where they say.
#include <gtest/gtest.h>

#include <functional>

#include "render_helpers.h"

namespace vprinter {
namespace {

using test::Bytes;
using test::InkIn;
using test::Join;
using test::Text;

// ESC @ puts the printer back to its defaults; the style tests send it first so that the plain and
// the styled page start from the same state.
const Bytes kInit = {0x1B, 0x40};
const Bytes kLf = {0x0A};
const std::string kChineseZhong = "\xD6\xD0";  // 中

// The count is an EXPECT because GoogleTest's fatal ASSERT macros cannot be used in a function
// that returns a value. With no page at all, a blank page 576 dots wide is returned, so callers
// can still inspect dots without indexing an empty vector.
Page OnePage(const Bytes& bytes) {
  RenderResult result = Render(bytes);
  EXPECT_EQ(result.pages.size(), 1u);
  return result.pages.empty() ? Page(576) : std::move(result.pages[0]);
}

// What each style is checked against: the same text rendered plainly.
using StyleCheck = std::function<void(const Page& plain, const Page& styled)>;

// The setup bytes go between ESC @ and the text, in the styled rendering only, so any difference
// that check sees comes from them.
struct StyleCase {
  const char* name;
  Bytes setup;
  std::string text;
  StyleCheck check;
};

std::ostream& operator<<(std::ostream& out, const StyleCase& c) { return out << c.name; }

// Every dot of `inner` is in `outer`, and `outer` has more.
void ExpectThickened(const Page& plain, const Page& styled, int w, int h) {
  // Counts the dots the style added. Without it a style that did nothing would pass, because two
  // identical pages satisfy the containment test.
  int added = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (plain.Dot(x, y)) {
        ASSERT_TRUE(styled.Dot(x, y)) << x << "," << y;
      }
      if (styled.Dot(x, y) && !plain.Dot(x, y)) ++added;
    }
  }
  EXPECT_GT(added, 0);
}

// Full ink across `width` dots on each of `rows`.
void ExpectSolidRows(const Page& page, int width, std::initializer_list<int> rows) {
  for (int y : rows) EXPECT_EQ(InkIn(page, 0, y, width, y + 1).count, width) << "row " << y;
}

const StyleCase kStyles[] = {
    {"emphasis_widens_strokes_right",
     {0x1B, 0x45, 0x01},
     "H",
     [](const Page& plain, const Page& styled) {
       ExpectThickened(plain, styled, 12, 24);
       // right is one past the last inked column, so exactly one more column is wanted; the
       // unchanged bottom tells emphasis from double strike, which adds a row instead.
       EXPECT_EQ(test::InkOf(styled).right, test::InkOf(plain).right + 1);
       EXPECT_EQ(test::InkOf(styled).bottom, test::InkOf(plain).bottom);
     }},
    {"double_strike_thickens_downwards",
     {0x1B, 0x47, 0x01},
     "H",
     [](const Page& plain, const Page& styled) {
       ExpectThickened(plain, styled, 12, 24);
       EXPECT_EQ(test::InkOf(styled).bottom, test::InkOf(plain).bottom + 1);
       EXPECT_EQ(test::InkOf(styled).right, test::InkOf(plain).right);
     }},
    {"underline_one_dot",
     {0x1B, 0x2D, 0x01},
     "a",
     [](const Page& plain, const Page& styled) {
       // Row 23 is the last of the 24-row cell. Row 22 must not be full, or the line would be two
       // dots thick, and plain "a" has no ink in row 23 that could pass for an underline.
       ExpectSolidRows(styled, 12, {23});
       EXPECT_LT(InkIn(styled, 0, 22, 12, 23).count, 12);
       EXPECT_EQ(InkIn(plain, 0, 23, 12, 24).count, 0);
     }},
    {"underline_two_dots_digit_form",
     {0x1B, 0x2D, '2'},
     "a",
     [](const Page&, const Page& styled) {
       ExpectSolidRows(styled, 12, {22, 23});
     }},
    {"print_mode_underline_bit",
     {0x1B, 0x21, 0x80},
     "a",
     [](const Page&, const Page& styled) { ExpectSolidRows(styled, 12, {23}); }},
    {"reverse_inverts_the_whole_cell",
     {0x1D, 0x42, 0x01},
     "W",
     [](const Page& plain, const Page& styled) {
       // Every dot of the cell must flip, blank ones included; the check after the loop makes sure
       // that the inversion stops at column 12.
       for (int y = 0; y < 24; ++y) {
         for (int x = 0; x < 12; ++x) ASSERT_NE(styled.Dot(x, y), plain.Dot(x, y)) << x << "," << y;
       }
       EXPECT_EQ(InkIn(styled, 12, 0, 576, 24).count, 0);
     }},
    {"double_width_doubles_columns",
     {0x1D, 0x21, 0x10},
     "K",
     [](const Page& plain, const Page& styled) {
       for (int y = 0; y < 24; ++y) {
         // Integer division maps two styled columns to one plain column: 12 and 13 both show
         // column 6. The size byte carries the extra width in its high half and the extra height
         // in its low half, so 0x10 doubles only the width.
         for (int x = 0; x < 24; ++x) ASSERT_EQ(styled.Dot(x, y), plain.Dot(x / 2, y)) << x << "," << y;
       }
     }},
    {"double_height_doubles_rows",
     {0x1D, 0x21, 0x01},
     "K",
     [](const Page& plain, const Page& styled) {
       for (int y = 0; y < 48; ++y) {
         for (int x = 0; x < 12; ++x) ASSERT_EQ(styled.Dot(x, y), plain.Dot(x, y / 2)) << x << "," << y;
       }
     }},
    {"size_three_by_three",
     {0x1D, 0x21, 0x22},
     "K",
     [](const Page& plain, const Page& styled) {
       for (int y = 0; y < 72; ++y) {
         for (int x = 0; x < 36; ++x) ASSERT_EQ(styled.Dot(x, y), plain.Dot(x / 3, y / 3)) << x << "," << y;
       }
     }},
    {"print_mode_double_width_bit",
     {0x1B, 0x21, 0x20},
     "K",
     [](const Page& plain, const Page& styled) {
       EXPECT_EQ(test::InkOf(styled).count, 2 * test::InkOf(plain).count);
     }},
    {"font_b_cells_are_9_by_17",
     {0x1B, 0x4D, 0x01},
     "MM",
     [](const Page&, const Page& styled) {
       EXPECT_GT(InkIn(styled, 0, 0, 9, 17).count, 0);
       EXPECT_GT(InkIn(styled, 9, 0, 18, 17).count, 0);
       // Two 9-dot cells end at column 18, and the cell's 17 rows end at row 17; ink beyond either
       // limit would mean a larger cell.
       EXPECT_EQ(InkIn(styled, 18, 0, 576, 30).count, 0);
       EXPECT_EQ(InkIn(styled, 0, 17, 576, 30).count, 0);
     }},
    {"right_spacing_moves_the_next_cell",
     {0x1B, 0x20, 0x05},
     "HH",
     [](const Page& plain, const Page& styled) {
       for (int y = 0; y < 24; ++y) {
         for (int x = 12; x < 24; ++x) ASSERT_EQ(styled.Dot(x + 5, y), plain.Dot(x, y)) << x << "," << y;
       }
     }},
    {"one_byte_underline_leaves_chinese_alone",
     {0x1B, 0x2D, 0x01},
     kChineseZhong,
     [](const Page& plain, const Page& styled) {
       EXPECT_EQ(test::InkOf(styled).count, test::InkOf(plain).count);
     }},
    {"chinese_underline_covers_the_24_dot_cell",
     {0x1C, 0x2D, 0x01},
     kChineseZhong,
     [](const Page&, const Page& styled) { ExpectSolidRows(styled, 24, {23}); }},
    {"chinese_double_width_by_fs_bang",
     {0x1C, 0x21, 0x04},
     kChineseZhong,
     [](const Page& plain, const Page& styled) {
       for (int y = 0; y < 24; ++y) {
         for (int x = 0; x < 48; ++x) ASSERT_EQ(styled.Dot(x, y), plain.Dot(x / 2, y)) << x << "," << y;
       }
     }},
};

class TextStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(TextStyle, ChangesTheDotsItShould) {
  const StyleCase& c = GetParam();
  const Page plain = OnePage(Join({kInit, Text(c.text), kLf}));
  const Page styled = OnePage(Join({kInit, c.setup, Text(c.text), kLf}));
  // Two blank pages would satisfy the comparisons that only ask for equal dots, so the text must
  // leave ink first.
  ASSERT_GT(test::InkOf(plain).count, 0);
  c.check(plain, styled);
}

INSTANTIATE_TEST_SUITE_P(Styles, TextStyle, ::testing::ValuesIn(kStyles),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(TextStyle, InitialiseEndsEveryStyle) {
  const Bytes allStyles = {0x1B, 0x45, 1, 0x1B, 0x2D, 2, 0x1D, 0x42, 1, 0x1D, 0x21, 0x33, 0x1B, 0x61, 2};
  const Page plain = OnePage(Join({Text("Hx"), kLf}));
  // The plain page is rendered without ESC @, so a match also shows that ESC @ restores the state
  // a rendering starts in.
  const Page reset = OnePage(Join({allStyles, kInit, Text("Hx"), kLf}));
  EXPECT_EQ(test::InkOf(reset).count, test::InkOf(plain).count);
  // Right justification left on would keep the dot count and only move the text, which the right
  // edge reveals.
  EXPECT_EQ(test::InkOf(reset).right, test::InkOf(plain).right);
}

struct PlacementCase {
  const char* name;
  Bytes setup;
  int width;      // paper
  int expectedX;  // where the cell of "X" starts
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) { return out << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, TextGoesWhereItIsSent) {
  const PlacementCase& c = GetParam();
  const RenderResult result = test::RenderCells(Join({c.setup, Text("X"), kLf}), c.width);
  ASSERT_EQ(result.cells.size(), 1u);
  EXPECT_EQ(result.cells[0].x, c.expectedX);
  ASSERT_EQ(result.pages.size(), 1u);
  const test::Ink ink = test::InkOf(result.pages[0]);
  // The glyph need not touch the sides of its 12-dot cell, so its ink is only bounded; the exact
  // position comes from the recorded cell.
  EXPECT_GE(ink.left, c.expectedX);
  EXPECT_LE(ink.right, c.expectedX + 12);
  EXPECT_GT(ink.count, 0);
}

// "X" is 12 dots wide, so centre is (576 - 12) / 2 = 282 and right is 576 - 12 = 564. Margin 100
// with width 200 gives 100 + 200 - 12 = 288 on the right and 100 + 188 / 2 = 194 in the centre.
// Two-byte values come low byte first: 0x2C, 0x01 is 300, and 0xF6, 0xFF is -10, so 40 becomes 30.
// Tab stops count characters: 8 * 12 = 96 by default, 10 * 12 = 120 for the second one set.
INSTANTIATE_TEST_SUITE_P(
    JustificationAndMargins, Placement,
    ::testing::Values(
        PlacementCase{"left", {}, 576, 0}, PlacementCase{"centre", {0x1B, 0x61, 0x01}, 576, 282},
        PlacementCase{"right", {0x1B, 0x61, 0x02}, 576, 564},
        PlacementCase{"right_digit_form_58mm", {0x1B, 0x61, '2'}, 384, 372},
        PlacementCase{"left_margin", {0x1D, 0x4C, 100, 0}, 576, 100},
        PlacementCase{
            "margin_and_width_right", {0x1D, 0x4C, 100, 0, 0x1D, 0x57, 200, 0, 0x1B, 0x61, 2}, 576, 288},
        PlacementCase{
            "margin_and_width_centre", {0x1D, 0x4C, 100, 0, 0x1D, 0x57, 200, 0, 0x1B, 0x61, 1}, 576, 194},
        PlacementCase{"absolute_position", {0x1B, 0x24, 0x2C, 0x01}, 576, 300},
        PlacementCase{"absolute_after_margin", {0x1D, 0x4C, 50, 0, 0x1B, 0x24, 10, 0}, 576, 60},
        PlacementCase{"relative_position", {0x1B, 0x24, 40, 0, 0x1B, 0x5C, 0xF6, 0xFF}, 576, 30},
        PlacementCase{"default_tab", {0x09}, 576, 96},
        PlacementCase{"set_tab_stops", {0x1B, 0x44, 3, 10, 0, 0x09, 0x09}, 576, 120}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Placement, LongTextWrapsOntoTheNextLine) {
  const RenderResult result = test::RenderCells(Join({Text(std::string(50, 'W')), kLf}));
  ASSERT_EQ(result.cells.size(), 50u);
  // 576 / 12 gives 48 cells to a line, so index 47 is the last on the first line and index 48
  // starts the next, 30 dots lower.
  EXPECT_EQ(result.cells[47].x, 47 * 12);
  EXPECT_EQ(result.cells[47].y, 0);
  EXPECT_EQ(result.cells[48].x, 0);
  EXPECT_EQ(result.cells[48].y, 30);
}

struct FeedCase {
  const char* name;
  Bytes bytes;
  int length;
};

std::ostream& operator<<(std::ostream& out, const FeedCase& c) { return out << c.name; }

class Feeds : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feeds, PageIsAsLongAsItsFeeds) {
  const RenderResult result = Render(GetParam().bytes);
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].Length(), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    LineSpacing, Feeds,
    ::testing::Values(FeedCase{"three_line_feeds", {'a', 0x0A, 'b', 0x0A, 0x0A}, 90},
                      FeedCase{"feed_dots_then_text", {0x1B, 0x4A, 100, 'a', 0x0A}, 130},
                      FeedCase{"line_spacing_50", {0x1B, 0x33, 50, 'a', 0x0A, 'b', 0x0A}, 100},
                      FeedCase{"default_spacing_restored", {0x1B, 0x33, 50, 0x1B, 0x32, 0x0A}, 30},
                      FeedCase{"feed_lines", {'a', 0x1B, 0x64, 4}, 120},
                      FeedCase{"tall_text_feeds_its_height", {0x1D, 0x21, 0x01, 'a', 0x0A}, 48},
                      FeedCase{"cut_after_feed", {'a', 0x0A, 0x1D, 0x56, 0x42, 20}, 50}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Feeds, CutsAndLabelFeedsEndPages) {
  const Bytes bytes = {'a', 0x0A, 0x1D, 0x56, 0x00, 'b', 0x0A, 0x0A, 0x1D, 0x0C, 'c', 0x0A, 0x1D, 0x56, 0x01};
  const RenderResult result = Render(bytes);
  // Each cut or label feed closes the page before it: one line, two lines, one line. Nothing
  // follows the last cut, so it must not leave an empty fourth page.
  ASSERT_EQ(result.pages.size(), 3u);
  EXPECT_EQ(result.pages[0].Length(), 30);
  EXPECT_EQ(result.pages[1].Length(), 60);
  EXPECT_EQ(result.pages[2].Length(), 30);
  std::vector<std::string> marks;
  for (const PrinterEvent& event : result.events) marks.push_back(event.detail);
  EXPECT_EQ(marks, (std::vector<std::string>{"full", "label feed", "partial"}));
}

}  // namespace
}  // namespace vprinter
