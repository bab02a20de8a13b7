// Tables in character cells: columns that keep their place on every printed
// line, wrapping, widths and rules.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "layout/table_layout.h"
#include "layout_helpers.h"

namespace pelcor::layout {
namespace {

using test::Place;
using test::PlacedCharacter;

// One run holds the whole text, and `scale` sets only the character width, so the height stays at
// the TextStyle default.
StyledText Plain(const std::string& text, int scale = 1) {
  TextStyle style;
  style.width = scale;
  return {StyledRun{text, style}};
}

// Joins the spans of each line, so a change of style inside a line does not show here;
// StylesChangeOnlyWhereTheTextDoes looks at the spans themselves.
std::vector<std::string> TextsOf(const std::vector<WrappedLine>& lines) {
  std::vector<std::string> texts;
  for (const WrappedLine& line : lines) {
    std::string text;
    for (const PrintedSpan& span : line.spans) text += span.utf8;
    texts.push_back(text);
  }
  return texts;
}

// The characters of `text` other than spaces, in order.
std::u32string Ink(const std::string& text) {
  // The loop has no step of its own: NextCharacter must move `at` past the character it decodes.
  std::u32string ink;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = NextCharacter(text, at);
    if (c != U' ') ink += c;
  }
  return ink;
}

struct TableCase {
  int paper;
  int scale;  // character width of the first column's text
  std::vector<std::vector<std::string>> rows;  // {name, price}
};

// Every column of every row of receipts in Latin and Chinese, at 32 and 48
// cells and at width x1 and x2: each printed line fills the paper, every
// character stays inside its own column (so a two-cell character is never
// cut by a column's edge), the name starts at its column's first cell and
// the price ends at its column's last cell on every line, and no character
// is lost or repeated.
TEST(TableLayout, ColumnsKeepTheirCellsOnEveryLine) {
  // Both sets hold a name wider than the name column on either paper, even at x1: the broccoli
  // line takes 50 cells and the long Chinese name 44, against columns of 22 and 38.
  const std::vector<std::vector<std::string>> latin = {
      {"Asparagus", "0.99"}, {"Broccoli with a rather long description that wraps", "1.99"}, {"Carrot", "12345.99"}};
  const std::vector<std::vector<std::string>> chinese = {
      {"芦笋", "0.99"}, {"西兰花和胡萝卜的沙拉需要换行打印出来才放得下", "12.50"}, {"中文 and Latin 混合", "3.00"}};
  std::vector<TableCase> cases;
  for (int paper : {32, 48}) {
    for (int scale : {1, 2}) {
      cases.push_back({paper, scale, latin});
      cases.push_back({paper, scale, chinese});
    }
  }
  for (const TableCase& c : cases) {
    SCOPED_TRACE("paper " + std::to_string(c.paper) + " x" + std::to_string(c.scale) + " " + c.rows[0][0]);
    TableSettings settings;
    settings.paperCells = c.paper;
    // The price column is fixed at 9 cells and the share takes what is left after the one cell
    // between the columns. On 32 cells that is 32 - 9 - 1 = 22 for the name, with the price
    // starting at cell 23.
    const std::vector<ColumnWidth> widths = {ColumnWidth::Share(3), ColumnWidth::Cells(9)};
    for (const auto& row : c.rows) {
      const std::vector<TableCell> cells = {{Plain(row[0], c.scale), Alignment::kLeft},
                                            {Plain(row[1]), Alignment::kRight}};
      const RowLayout layout = LayoutRow(cells, widths, settings);
      ASSERT_EQ(layout.columnWidths.size(), 2u);
      EXPECT_EQ(layout.columnWidths[1], 9);
      EXPECT_EQ(layout.columnWidths[0], c.paper - 9 - 1);
      EXPECT_EQ(layout.columnStarts[0], 0);
      EXPECT_EQ(layout.columnStarts[1], c.paper - 9);
      EXPECT_EQ(layout.droppedCharacters, 0);
      std::string nameSeen, priceSeen;
      for (const PrintedLine& line : layout.lines) {
        EXPECT_EQ(line.Cells(), c.paper);
        EXPECT_EQ(test::CellsOfPlaced(line), c.paper);
        // -1 means the column has no ink on this line. A wrapped name gives lines without a price,
        // so the edge checks below skip a column that stayed at -1.
        int firstName = -1, lastPriceEnd = -1;
        for (const PlacedCharacter& p : Place(line)) {
          if (p.character == U' ') continue;
          std::string utf8;
          AppendUtf8(utf8, p.character);
          // The whole character has to fit, not just its first cell. On 32 cells the name may use
          // cells 0 to 21 and the price 23 to 31, so ink in cell 22, between the columns, fails
          // both tests and stops the case.
          const bool inName = p.start >= 0 && p.start + p.cells <= layout.columnWidths[0];
          const bool inPrice = p.start >= layout.columnStarts[1] && p.start + p.cells <= c.paper;
          ASSERT_TRUE(inName || inPrice) << "character at cell " << p.start << " crosses a column edge";
          if (inName) {
            if (firstName < 0) firstName = p.start;
            EXPECT_EQ(p.style.width, c.scale);
            nameSeen += utf8;
          } else {
            // Overwritten by each price character, so the value left after the loop is the end of
            // the last one.
            lastPriceEnd = p.start + p.cells;
            priceSeen += utf8;
          }
        }
        if (firstName >= 0) {
          EXPECT_EQ(firstName, 0);
        }
        if (lastPriceEnd >= 0) {
          EXPECT_EQ(lastPriceEnd, c.paper);
        }
      }
      // Compared without spaces, because wrapping drops the spaces at a break. The order still
      // counts, so a lost, repeated or swapped character shows.
      EXPECT_EQ(Ink(nameSeen), Ink(row[0]));
      EXPECT_EQ(Ink(priceSeen), Ink(row[1]));
      // Only a name wider than its column has to wrap. At x2 on 48 cells, "中文 and Latin 混合" takes
      // 2 * 19 = 38 cells of 38, so it is not held to more than one line.
      if (CellsOf(row[0]) * c.scale > layout.columnWidths[0]) {
        EXPECT_GT(layout.lines.size(), 1u);
      }
    }
  }
}

// `width` is in cells and `scale` multiplies what each character takes. `dropped` counts
// characters too wide for the column even alone on a line; text cut because `wrap` is off and
// control characters are left out without being counted.
struct WrapCase {
  const char* name;
  std::string text;
  int width;
  int scale;
  bool wrap;
  std::vector<std::string> lines;
  int dropped;
};

TEST(TableLayout, WrapsAtSpacesAndBreaksWhatMust) {
  // In "wide_in_odd_column" the 'a', the space and 中 need 4 cells of 3, so the line breaks at the
  // space; two wide characters need 4 as well, so each gets its own line and one cell stays
  // unused. In "mixed_word" 中 does not fit after "ab" (4 of 3) but shares the next line with 'c'
  // (exactly 3). In "double_width" "ab" takes 4 of 5 cells.
  const WrapCase cases[] = {
      {"fits", "hello world", 11, 1, true, {"hello world"}, 0},
      {"at_space", "hello world", 5, 1, true, {"hello", "world"}, 0},
      {"carries_last_word", "one two three", 7, 1, true, {"one two", "three"}, 0},
      {"spaces_at_break_dropped", "ab    cd", 4, 1, true, {"ab", "cd"}, 0},
      {"long_word_broken", "abcdefghij", 4, 1, true, {"abcd", "efgh", "ij"}, 0},
      {"wide_never_split", "中文中文", 5, 1, true, {"中文", "中文"}, 0},
      {"wide_in_odd_column", "a 中文字", 3, 1, true, {"a", "中", "文", "字"}, 0},
      {"mixed_word", "ab中cd", 3, 1, true, {"ab", "中c", "d"}, 0},
      {"double_width", "ab cd", 5, 2, true, {"ab", "cd"}, 0},
      {"double_width_wide", "中文", 6, 2, true, {"中", "文"}, 0},
      {"forced_breaks", "a\nb\n\nc", 10, 1, true, {"a", "b", "", "c"}, 0},
      {"leading_spaces_kept", "  x", 5, 1, true, {"  x"}, 0},
      {"no_wrap_cuts", "hello world\nnext", 7, 1, false, {"hello w", "next"}, 0},
      {"no_wrap_wide_edge", "中文中", 5, 1, false, {"中文"}, 0},
      {"too_wide_dropped", "中a", 1, 1, true, {"a"}, 1},
      {"combining_mark_joins", "e\u0301e\u0301e\u0301", 2, 1, true, {"e\u0301e\u0301", "e\u0301"}, 0},
      {"controls_dropped", "a\tb\x01" "c", 10, 1, true, {"abc"}, 0},
      {"empty", "", 5, 1, true, {}, 0},
  };
  for (const WrapCase& c : cases) {
    int dropped = 0;
    const auto lines = WrapText(Plain(c.text, c.scale), c.width, c.wrap, &dropped);
    EXPECT_EQ(TextsOf(lines), c.lines) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
    for (const WrappedLine& line : lines) EXPECT_LE(line.cells, c.width) << c.name;
  }
}

TEST(TableLayout, StylesChangeOnlyWhereTheTextDoes) {
  TextStyle bold;
  bold.emphasis = true;
  const StyledText text = {{"Total ", TextStyle{}}, {"5.97", bold}};
  // The drop count is optional: null is passed where it is not wanted.
  const auto lines = WrapText(text, 20, true, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].spans.size(), 2u);
  EXPECT_EQ(lines[0].spans[1].utf8, "5.97");
  EXPECT_TRUE(lines[0].spans[1].style.emphasis);
  // 6 cells for "Total " and 4 for "5.97": the space where the two runs meet is kept and counted.
  EXPECT_EQ(lines[0].cells, 10);
}

// `available` is what the columns share once borders are taken off. `natural` is the width of each
// column's content and matters to Auto columns only: in "auto_beside_share" the share's 50 is
// ignored.
struct WidthsCase {
  const char* name;
  std::vector<ColumnWidth> requested;
  std::vector<int> natural;
  int available;
  std::vector<int> expected;
  bool tooWide;
};

TEST(TableLayout, ColumnWidthsFromRequests) {
  using W = ColumnWidth;
  // The odd cell goes to the first column: 31 splits into 16 and 15. Autos that fit add equal
  // parts of the spare: 9 + 4 leaves 18, so each gains 9. Where they do not fit, the widest
  // shrinks first: 40 and 4 become 27 and 4. Fixed widths that overflow are cut at the end and
  // flagged, 20 and 20 becoming 20 and 11, while narrow ones leave the rest unused.
  const WidthsCase cases[] = {
      {"even_shares", {W::Share(), W::Share()}, {0, 0}, 31, {16, 15}, false},
      {"weighted_shares", {W::Share(3), W::Share(1)}, {0, 0}, 40, {30, 10}, false},
      {"fixed_and_share", {W::Share(), W::Cells(8)}, {0, 0}, 31, {23, 8}, false},
      {"autos_share_what_is_left", {W::Auto(), W::Auto()}, {9, 4}, 31, {18, 13}, false},
      {"autos_widest_gives_way", {W::Auto(), W::Auto()}, {40, 4}, 31, {27, 4}, false},
      {"autos_both_cut_evenly", {W::Auto(), W::Auto()}, {40, 30}, 31, {16, 15}, false},
      {"auto_beside_share", {W::Auto(), W::Share()}, {5, 50}, 31, {5, 26}, false},
      {"fixed_too_wide", {W::Cells(20), W::Cells(20)}, {0, 0}, 31, {20, 11}, true},
      {"hidden_column", {W::Cells(0), W::Share()}, {7, 7}, 32, {0, 32}, false},
      {"fixed_narrower_than_paper", {W::Cells(10), W::Cells(10)}, {0, 0}, 31, {10, 10}, false},
  };
  for (const WidthsCase& c : cases) {
    bool tooWide = false;
    EXPECT_EQ(ResolveColumnWidths(c.requested, c.natural, c.available, &tooWide), c.expected) << c.name;
    EXPECT_EQ(tooWide, c.tooWide) << c.name;
  }
}

TEST(TableLayout, NarrowRowsSitWhereTheyAreAlignedWithTheirBorders) {
  TableSettings settings;
  settings.paperCells = 32;
  settings.borderCharacter = U'|';
  const std::vector<ColumnWidth> widths = {ColumnWidth::Cells(10), ColumnWidth::Cells(10)};
  const std::vector<TableCell> cells = {{Plain("left"), Alignment::kLeft}, {Plain("中"), Alignment::kCenter}};
  // The row takes 10 + 1 + 10 cells of 32: 11 spare cells before and after.
  const std::string row = "left      |    中    ";
  // Centring splits the 11 spare cells into 5 before and 6 after, so the odd cell goes after the
  // row.
  const std::map<Alignment, std::string> expected = {
      {Alignment::kLeft, row + std::string(11, ' ')},
      {Alignment::kCenter, std::string(5, ' ') + row + std::string(6, ' ')},
      {Alignment::kRight, std::string(11, ' ') + row},
  };
  for (const auto& [align, text] : expected) {
    settings.rowAlign = align;
    const RowLayout layout = LayoutRow(cells, widths, settings);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].Text(), text);
    EXPECT_EQ(layout.lines[0].Cells(), 32);
  }
}

// The hidden column takes its border with it: one border of 2 cells remains, and the two shares
// get (12 - 2) / 2 = 5 cells each. The border is the character followed by a space, so the last
// column starts at 5 + 2 = 7.
TEST(TableLayout, BordersOfTwoCellsAndHiddenColumns) {
  TableSettings settings;
  settings.paperCells = 12;
  settings.borderCells = 2;
  settings.borderCharacter = U'|';
  const std::vector<ColumnWidth> widths = {ColumnWidth::Share(), ColumnWidth::Cells(0), ColumnWidth::Share()};
  const std::vector<TableCell> cells = {{Plain("ab"), Alignment::kLeft},
                                        {Plain("hidden"), Alignment::kLeft},
                                        {Plain("cd"), Alignment::kRight}};
  const RowLayout layout = LayoutRow(cells, widths, settings);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.lines[0].Text(), "ab   |    cd");
  // A hidden column keeps its place in the list, with -1 as its start, so the indexes still match
  // the requested columns.
  EXPECT_EQ(layout.columnStarts, (std::vector<int>{0, -1, 7}));
}

TEST(TableLayout, RulesFillTheLine) {
  EXPECT_EQ(RuleLine(32, U'-').Text(), std::string(32, '-'));
  EXPECT_EQ(RuleLine(3, U'─').Text(), "───");
  // Two characters of two cells fill 4 of the 5 cells, and a space makes up the last one.
  EXPECT_EQ(RuleLine(5, U'＝').Text(), "＝＝ ");
  EXPECT_EQ(RuleLine(5, U'＝').Cells(), 5);
}

TEST(TableLayout, PaperCellsFromTheProfile) {
  PrinterProfile profile;
  // With no font in the profile, the second argument is the answer.
  EXPECT_EQ(PaperCells(profile, 42), 42);
  profile.fonts.push_back(ProfileFont{0, 12, 24, 0});
  profile.printableDots = 384;
  // Worked out from the dots: 384 / 12 dots per character = 32 cells.
  EXPECT_EQ(PaperCells(profile), 32);
  profile.fonts[0].charsPerLine = 48;
  // A charsPerLine given by the font wins over the 32 that the dots would give.
  EXPECT_EQ(PaperCells(profile), 48);
}

}  // namespace
}  // namespace pelcor::layout
