// ZqPrintTableRow and ZqPrintRule printed into a capture file and rendered
// by the virtual printer: the columns line up on the page, wrapped rows
// keep their columns, a Chinese character is never split, the rule spans
// the paper, and refused arguments send nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "layout/cell_width.h"
#include "pelcor.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Row = std::vector<std::string>;

constexpr int kCellDots = 12;  // font A of both generic profiles

// The dots are the cells times kCellDots: 32 * 12 = 384 and 48 * 12 = 576.
struct Paper {
  const char* profile;
  int cells;
  int dots;
};
const Paper k58{"generic-58mm", 32, 384};
const Paper k80{"generic-80mm", 48, 576};

struct TableCase {
  std::string name;
  Paper paper;
  const char* encoding;  // null: the profile's tables
  std::vector<ZqColumn> columns;
  std::vector<Row> rows;
  // Every line of a left-aligned column starts with the same character and
  // every line of a right-aligned one ends with the same: their ink must
  // then start (end) at the very same dot.
  bool sameEdgeCharacters;
};

// Column c's dots on the paper, from the widths asked for alone.
struct Span {
  int start, end;
};
// Works out the expected columns independently of the library. A width of 0 takes a share of what
// the fixed widths leave: {0, 9, 13} on 48 cells leaves 48 - 22 = 26, giving the dots 0-312,
// 312-420 and 420-576. The division is reached just for such a column, so `shares` is at least 1
// there.
std::vector<Span> ColumnDots(const std::vector<ZqColumn>& columns, int paperCells) {
  int fixed = 0, shares = 0;
  for (const ZqColumn& c : columns) c.width > 0 ? fixed += c.width : ++shares;
  std::vector<Span> spans;
  int at = 0;
  for (const ZqColumn& c : columns) {
    const int cells = c.width > 0 ? c.width : (paperCells - fixed) / shares;
    spans.push_back({at * kCellDots, (at + cells) * kCellDots});
    at += cells;
  }
  return spans;
}

// Wrapping drops or moves spaces and padding adds them, so text is compared without them.
// NextCharacter moves `at` forward, which is why the loop has no step of its own.
std::u32string WithoutSpaces(const std::string& utf8) {
  std::u32string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = layout::NextCharacter(utf8, at);
    if (c != U' ') out += c;
  }
  return out;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) layout::AppendUtf8(out, c);
  return out;
}

// The printed lines: the characters the virtual printer placed, by the
// bottom of the line they sit on.
std::map<int, std::vector<vprinter::PlacedCell>> LinesOf(const vprinter::RenderResult& printed) {
  std::map<int, std::vector<vprinter::PlacedCell>> lines;
  // Keyed by the bottom edge, so characters of different heights on one line stay together. The
  // map's order then runs down the page, which the test uses to find the rule and to join wrapped
  // text.
  for (const vprinter::PlacedCell& cell : printed.cells) lines[cell.y + cell.height].push_back(cell);
  return lines;
}

// The first and last dot with ink in [span) on the rows [top, bottom); -1
// when there is none.
std::pair<int, int> InkEdges(const vprinter::Page& page, Span span, int top, int bottom) {
  int first = -1, last = -1;
  for (int x = span.start; x < span.end; ++x) {
    // One inked dot settles a column of dots, hence the break. The first hit fixes the left edge
    // and each later one moves the right edge; max() keeps a tall first line from reading above
    // the page.
    for (int y = std::max(top, 0); y < bottom; ++y) {
      if (!page.Dot(x, y)) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  }
  return {first, last};
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of TableCase.
void PrintTo(const TableCase& table, std::ostream* os) { *os << table.name; }

class PrintedTable : public ::testing::TestWithParam<std::tuple<TableCase, int>> {
 protected:
  // The relative capture names used in the tests land in this folder, so each test starts without
  // files from another.
  TempWorkDir dir_;
};

// Prints the rows and a rule through the library, renders the captured bytes, and compares the
// page with column positions computed from the widths alone. Text, ink edges and the rule are
// checked separately, since the right characters could still sit at the wrong dots.
TEST_P(PrintedTable, ColumnsLineUpOnThePage) {
  const TableCase& table = std::get<0>(GetParam());
  const int size = std::get<1>(GetParam());
  const std::string address = std::string("file:table.bin?profile=") + table.paper.profile;
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_OK);
  // The same multiple for width and height, no emphasis, and 0 for the paper's cells, which leaves
  // the width to the link's profile.
  const ZqRowOptions options{size, size, 0, 0, ZqTextOptions{table.encoding, ZQ_UNPRINTABLE_REFUSE}};
  for (const Row& row : table.rows) {
    std::vector<const char*> cells;
    for (const std::string& cell : row) cells.push_back(cell.c_str());
    ASSERT_EQ(ZqPrintTableRow(link, cells.data(), static_cast<int32_t>(cells.size()), table.columns.data(), &options),
              ZQ_STATUS_OK);
  }
  const ZqRuleOptions rule{0, 0, ZqTextOptions{table.encoding, ZQ_UNPRINTABLE_REFUSE}};
  ASSERT_EQ(ZqPrintRule(link, &rule), ZQ_STATUS_OK);
  // The link is closed before the capture file is read back, so the rendering sees the finished
  // job.
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);

  vprinter::PrinterConfig config;
  config.widthDots = table.paper.dots;
  config.recordCells = true;
  const vprinter::RenderResult printed = vprinter::Render(ReadFileBytes("table.bin"), config);
  ASSERT_EQ(printed.pages.size(), 1u);
  // A byte sequence the renderer cannot follow would otherwise pass unnoticed if the page still
  // looked right.
  for (const vprinter::PrinterEvent& event : printed.events) {
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kMalformed) << event.detail;
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kUnknown) << event.detail;
  }
  const vprinter::Page& page = printed.pages[0];
  const std::vector<Span> columns = ColumnDots(table.columns, table.paper.cells);
  std::map<int, std::vector<vprinter::PlacedCell>> lines = LinesOf(printed);
  // At least one line for each row and one for the rule; this also guarantees that the last line
  // taken below exists.
  ASSERT_GE(lines.size(), table.rows.size() + 1);
  // The rule was printed last, so it is the lowest line. It is copied and then removed, because it
  // spans the paper and would fail the column checks.
  const std::vector<vprinter::PlacedCell> ruleLine = std::prev(lines.end())->second;
  lines.erase(std::prev(lines.end()));

  std::vector<std::u32string> printedText(columns.size());
  std::vector<std::vector<int>> edges(columns.size());  // per column: the aligned edge of each line's ink
  for (const auto& [bottom, cells] : lines) {
    SCOPED_TRACE("line ending at row " + std::to_string(bottom));
    std::vector<bool> inked(columns.size(), false);
    for (const vprinter::PlacedCell& cell : cells) {
      // Each character sits whole in one column: none straddles a boundary.
      const auto column = std::find_if(columns.begin(), columns.end(),
                                       [&](const Span& s) { return cell.x >= s.start && cell.x < s.end; });
      ASSERT_NE(column, columns.end()) << "a character beyond the last column";
      EXPECT_LE(cell.x + cell.width, column->end) << "U+" << std::hex << static_cast<unsigned>(cell.character);
      const std::size_t c = static_cast<std::size_t>(column - columns.begin());
      // Padding spaces must still lie inside a column, but they add no text and do not mark the
      // column as inked.
      if (cell.character != U' ') {
        printedText[c] += cell.character;
        inked[c] = true;
      }
    }
    // A character is 24 dots high at size 1, so at size 2 the line covers the 48 rows above its
    // bottom.
    const int top = bottom - 24 * size;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // A short cell beside a wrapped one leaves its column blank on the later lines, where there
      // is no edge to measure.
      if (!inked[c]) continue;
      const auto [first, last] = InkEdges(page, columns[c], top, bottom);
      ASSERT_GE(first, 0);
      const int cell = kCellDots * size;
      switch (table.columns[c].align) {
        case ZQ_ALIGN_LEFT:
          // Glyphs have blank dots at their sides, so ink may begin anywhere within the first
          // character cell: 12 dots at size 1, 24 at size 2.
          EXPECT_LT(first, columns[c].start + cell) << "column " << c << " starts late";
          edges[c].push_back(first);
          break;
        case ZQ_ALIGN_RIGHT:
          // The last column of the 58 mm tables ends at dot 384, so at size 1 its ink must reach
          // dot 372 or beyond.
          EXPECT_GE(last, columns[c].end - cell) << "column " << c << " ends early";
          edges[c].push_back(last);
          break;
        default: {
          // Centred: the room left and right differ by less than two cells.
          const int left = first - columns[c].start, right = columns[c].end - 1 - last;
          EXPECT_LT(std::abs(left - right), 2 * cell) << "column " << c << " is not centred";
        }
      }
    }
  }
  // Wrapped or not, each column holds its cells' text and nothing else.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    std::u32string expected;
    // The rows are joined in printing order, matching the lines read down the page: "Maple Muffin
    // Mocha Mix" adds "MapleMuffinMochaMix" however it was wrapped.
    for (const Row& row : table.rows) expected += WithoutSpaces(row[c]);
    EXPECT_EQ(Utf8(printedText[c]), Utf8(expected)) << "column " << c << " holds other text";
    if (!table.sameEdgeCharacters) continue;
    for (const int edge : edges[c]) EXPECT_EQ(edge, edges[c].front()) << "column " << c << " is ragged";
  }
  // Guards the test itself: without a wrapped row the checks above would say nothing about
  // continuation lines. The 22 characters of "Maple Muffin Mocha Mix" cannot fit 16 cells even at
  // size 1.
  EXPECT_GT(lines.size(), table.rows.size()) << "no row was wrapped";

  // The rule: characters one after another across the whole paper, with
  // ink in every cell of it.
  ASSERT_FALSE(ruleLine.empty());
  int ruleCells = 0;
  // Sums widths instead of counting characters, so a drawing character two cells wide counts as
  // two.
  for (const vprinter::PlacedCell& cell : ruleLine) ruleCells += cell.width / kCellDots;
  EXPECT_EQ(ruleCells, table.paper.cells);
  const int ruleBottom = ruleLine.front().y + ruleLine.front().height;
  for (int cell = 0; cell < table.paper.cells; ++cell) {
    const Span dots{cell * kCellDots, (cell + 1) * kCellDots};
    // The rule stays at normal height whatever the size of the rows, hence 24 and not 24 * size. A
    // gap of a single cell fails here.
    EXPECT_GE(InkEdges(page, dots, ruleBottom - 24, ruleBottom).first, 0) << "no ink in cell " << cell << " of the rule";
  }
}

// The fixed widths add up to the paper exactly, as in 16 + 6 + 10 = 32. In the Latin tables the
// words on the left begin with M and each right-aligned column ends in one digit, such as 2, 12
// and 32, so edges can be compared dot for dot. At size 1 a 15-cell column holds seven Chinese
// characters and leaves one cell over.
const TableCase kTables[] = {
    {"Latin58", k58, nullptr, {{16, ZQ_ALIGN_LEFT}, {6, ZQ_ALIGN_RIGHT}, {10, ZQ_ALIGN_RIGHT}},
     {{"Mocha", "2", "7.00"}, {"Maple Muffin Mocha Mix", "12", "13.50"}, {"Marzipan", "32", "0.90"}}, true},
    {"Latin80", k80, nullptr, {{24, ZQ_ALIGN_LEFT}, {8, ZQ_ALIGN_RIGHT}, {16, ZQ_ALIGN_RIGHT}},
     {{"Mocha", "2", "7.00"}, {"Maple Muffin Mocha Mix Marmalade Melba", "12", "1 013.50"}}, true},
    // Odd widths: a column that cannot end on a whole Chinese character.
    {"Chinese58", k58, "gb18030", {{15, ZQ_ALIGN_LEFT}, {7, ZQ_ALIGN_RIGHT}, {10, ZQ_ALIGN_RIGHT}},
     {{"拿铁咖啡", "2", "28.00"}, {"抹茶红豆千层蛋糕加奶油 Mocha", "12", "45.50"}}, false},
    {"Chinese80", k80, "gb18030", {{0, ZQ_ALIGN_LEFT}, {9, ZQ_ALIGN_CENTRE}, {13, ZQ_ALIGN_RIGHT}},
     {{"拿铁咖啡", "中杯", "28.00"}, {"抹茶红豆千层蛋糕加鲜奶油和草莓酱", "2 个", "145.50"}}, false},
};

// Four tables at two sizes make eight tests. The generated names, such as Latin58AtSize2, must be
// unique and free of punctuation for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(Tables, PrintedTable, ::testing::Combine(::testing::ValuesIn(kTables), ::testing::Values(1, 2)),
                         [](const auto& test) {
                           return std::get<0>(test.param).name + "AtSize" + std::to_string(std::get<1>(test.param));
                         });

// A link into a capture file of the 80 mm generic printer.
class TableExports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZqOpenLink("file:row.bin?profile=generic-80mm", &link_), ZQ_STATUS_OK); }
  void TearDown() override {
    // Tests that close the link themselves set link_ to null, so it is not closed twice.
    if (link_ != nullptr) ZqCloseLink(link_);
  }
  // Closes the link before reading the file and clears link_ for TearDown. A test that wants to
  // print afterwards has to open a link again.
  Bytes Sent() {
    EXPECT_EQ(ZqCloseLink(link_), ZQ_STATUS_OK);
    link_ = nullptr;
    return ReadFileBytes("row.bin");
  }

  TempWorkDir dir_;
  ZqLink* link_ = nullptr;
};

TEST_F(TableExports, ARowSetsItsSizeWithPaddingAtNormalWidthAndEndsPlain) {
  const char* cells[] = {"ab", "c"};
  const ZqColumn columns[] = {{4, ZQ_ALIGN_LEFT}, {4, ZQ_ALIGN_RIGHT}};
  // Double width, normal height, emphasis on, paper of 12 cells. In the size byte the width
  // multiple less one sits in the high half, so 2 by 1 is 0x10.
  const ZqRowOptions options{2, 1, 1, 12, ZqTextOptions{nullptr, ZQ_UNPRINTABLE_REFUSE}};
  ASSERT_EQ(ZqPrintTableRow(link_, cells, 2, columns, &options), ZQ_STATUS_OK);
  // "ab" at double width fills its 4 cells, "c" takes 2 of 4 after 2 cells
  // of padding; the rest of the 12-cell line is not sent.
  EXPECT_EQ(Sent(), Bytes({0x1B, 'a', 0, 0x1B, 'E', 1, 0x1D, '!', 0x10, 'a', 'b', 0x1D, '!', 0x00, ' ', ' ', 0x1D, '!',
                           0x10, 'c', '\n', 0x1D, '!', 0x00, 0x1B, 'E', 0}));
}

TEST_F(TableExports, EncodingARowGivesTheBytesPrintingSendsAndTheStateAfter) {
  const char* cells[] = {"Café crème", "3.50 €"};
  const ZqColumn columns[] = {{0, ZQ_ALIGN_LEFT}, {10, ZQ_ALIGN_RIGHT}};
  // A null buffer of size 0 asks how many bytes the row needs.
  const int32_t size = ZqEncodeTableRow(link_, cells, 2, columns, nullptr, nullptr, nullptr, 0);
  ASSERT_GT(size, 0);
  Bytes encoded(static_cast<std::size_t>(size));
  ZqTextState state{-1, 0};
  // One byte short: the needed size is still returned, so a caller can retry with the same state.
  EXPECT_EQ(ZqEncodeTableRow(link_, cells, 2, columns, nullptr, &state, encoded.data(), encoded.size() - 1), size);
  EXPECT_EQ(state.table, -1) << "a buffer too small leaves the state alone";
  EXPECT_EQ(ZqEncodeTableRow(link_, cells, 2, columns, nullptr, &state, encoded.data(), encoded.size()), size);
  EXPECT_GE(state.table, 0) << "the euro sign needed a table selected";
  ASSERT_EQ(ZqPrintTableRow(link_, cells, 2, columns, nullptr), ZQ_STATUS_OK);
  // The state began with no table known, as on a fresh link, so printing has to select the same
  // tables and give equal bytes.
  EXPECT_EQ(Sent(), encoded);
}

TEST_F(TableExports, TheRuleIsABoxDrawingLineWhereATableHoldsOneElseDashes) {
  Bytes expected = {0x1B, 'a', 0, 0x1D, '!', 0};
  ASSERT_EQ(ZqPrintRule(link_, nullptr), ZQ_STATUS_OK);
  // cp437 (ESC t 0) holds U+2500 at 0xC4.
  const Bytes sent = Sent();
  ASSERT_GT(sent.size(), 48u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), expected);
  // One line character for each of the 48 cells, so no gap and no overrun.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xC4), 48);
  EXPECT_EQ(sent.back(), '\n');

  // In the Chinese mode every character but ASCII takes two cells: '-'.
  ASSERT_EQ(ZqOpenLink("file:rule.bin?profile=generic-58mm", &link_), ZQ_STATUS_OK);
  const ZqRuleOptions chinese{0, 0, ZqTextOptions{"gb18030", ZQ_UNPRINTABLE_REFUSE}};
  ASSERT_EQ(ZqPrintRule(link_, &chinese), ZQ_STATUS_OK);
  const ZqRuleOptions wide{10, U'═', ZqTextOptions{"gb18030", ZQ_UNPRINTABLE_REFUSE}};
  ASSERT_EQ(ZqPrintRule(link_, &wide), ZQ_STATUS_OK);
  EXPECT_EQ(ZqCloseLink(link_), ZQ_STATUS_OK);
  link_ = nullptr;
  const Bytes rules = ReadFileBytes("rule.bin");
  // The first rule fills the 32 cells of the paper with dashes; the second draws another character
  // and adds none.
  EXPECT_EQ(std::count(rules.begin(), rules.end(), '-'), 32);
  // '═' is A8 54 in GB 18030: five of them fill ten cells.
  int doubled = 0;
  // Counts byte pairs, stopping one before the end so that i + 1 stays inside the data. Two
  // matches cannot overlap, as 0x54 is not 0xA8.
  for (std::size_t i = 0; i + 1 < rules.size(); ++i) doubled += rules[i] == 0xA8 && rules[i + 1] == 0x54;
  EXPECT_EQ(doubled, 5);
}

// Every refused row or rule leaves the capture file empty.
TEST_F(TableExports, BadArgumentsAreRefusedAndSendNothing) {
  const char* two[] = {"Tea", "1.00"};
  const char* withNull[] = {"Tea", nullptr};
  const char* chinese[] = {"茶", "1.00"};
  // 0xC3 opens a two-byte UTF-8 sequence that is never finished.
  const char* notUtf8[] = {"T\xC3", "1.00"};
  // 40 + 8 fills the 48 cells exactly, so a case using these widths fails for its own reason; the
  // next array is one cell over.
  const ZqColumn fits[] = {{40, ZQ_ALIGN_LEFT}, {8, ZQ_ALIGN_RIGHT}};
  const ZqColumn tooWide[] = {{41, ZQ_ALIGN_LEFT}, {8, ZQ_ALIGN_RIGHT}};
  const ZqColumn badAlign[] = {{40, ZQ_ALIGN_LEFT}, {8, 3}};
  const ZqColumn negative[] = {{-1, ZQ_ALIGN_LEFT}, {8, ZQ_ALIGN_RIGHT}};
  const ZqColumn noRoom[] = {{0, ZQ_ALIGN_LEFT}, {48, ZQ_ALIGN_RIGHT}};
  const ZqColumn oneCell[] = {{1, ZQ_ALIGN_LEFT}, {8, ZQ_ALIGN_RIGHT}};
  const ZqTextOptions profile{nullptr, ZQ_UNPRINTABLE_REFUSE};
  struct Case {
    const char* what;
    const char* const* cells;
    int32_t count;
    const ZqColumn* columns;
    ZqRowOptions options;
  };
  // Each case spoils one thing. The given paper of 40 cells is too small for the 48 asked for, and
  // a letter at double width needs 2 cells where the column has 1. Malformed UTF-8 is refused even
  // with replacement chosen.
  const Case cases[] = {
      {"null cells", nullptr, 2, fits, {1, 1, 0, 0, profile}},
      {"a null cell", withNull, 2, fits, {1, 1, 0, 0, profile}},
      {"no cells", two, 0, fits, {1, 1, 0, 0, profile}},
      {"widths over the paper", two, 2, tooWide, {1, 1, 0, 0, profile}},
      {"widths over a given paper", two, 2, fits, {1, 1, 0, 40, profile}},
      {"unknown alignment", two, 2, badAlign, {1, 1, 0, 0, profile}},
      {"negative width", two, 2, negative, {1, 1, 0, 0, profile}},
      {"a share left no room", two, 2, noRoom, {1, 1, 0, 0, profile}},
      {"width multiple 9", two, 2, fits, {9, 1, 0, 0, profile}},
      {"height multiple -1", two, 2, fits, {1, -1, 0, 0, profile}},
      {"emphasis 2", two, 2, fits, {1, 1, 2, 0, profile}},
      {"paper of 2000 cells", two, 2, fits, {1, 1, 0, 2000, profile}},
      {"unknown table", two, 2, fits, {1, 1, 0, 0, {"cp9999", ZQ_UNPRINTABLE_REFUSE}}},
      {"unknown unprintable rule", two, 2, fits, {1, 1, 0, 0, {nullptr, 7}}},
      {"a character no table holds", chinese, 2, fits, {1, 1, 0, 0, profile}},
      {"a Chinese character wider than its column", chinese, 2, oneCell, {1, 1, 0, 0, {"gb18030", 0}}},
      {"a letter at x2 in a one-cell column", two, 2, oneCell, {2, 1, 0, 0, profile}},
      {"bytes that are not UTF-8", notUtf8, 2, fits, {1, 1, 0, 0, {nullptr, ZQ_UNPRINTABLE_REPLACE}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZqPrintTableRow(link_, c.cells, c.count, c.columns, &c.options), ZQ_STATUS_INVALID_ARGUMENT) << c.what;
    // Encoding has to refuse the same input with the same status, even when it is just asked for
    // the size.
    EXPECT_EQ(ZqEncodeTableRow(link_, c.cells, c.count, c.columns, &c.options, nullptr, nullptr, 0),
              ZQ_STATUS_INVALID_ARGUMENT)
        << c.what;
  }
  // Among these are a negative width, a control character, a combining mark that takes no cell of
  // its own, half of a surrogate pair and a value past U+10FFFF, the last code point.
  const ZqRuleOptions badRules[] = {
      {-1, 0, profile}, {0, U'\n', profile}, {0, 0x0301, profile}, {0, U'中', profile}, {0, 0xD800, profile},
      {0, 0x110000, profile}, {0, 0, {"nope", 0}}};
  for (const ZqRuleOptions& rule : badRules) {
    EXPECT_EQ(ZqPrintRule(link_, &rule), ZQ_STATUS_INVALID_ARGUMENT) << "drawing U+" << std::hex << rule.drawing;
  }
  // The calls above share one link, so a single byte sent by a refused row or rule would show
  // here.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TableExports, WithoutAnOpenLinkNothingIsPrinted) {
  const char* cells[] = {"Tea"};
  EXPECT_EQ(ZqGetLinkPaperCells(link_), 48);
  ZqLink* narrow = nullptr;
  ASSERT_EQ(ZqOpenLink("file:narrow.bin?profile=generic-58mm", &narrow), ZQ_STATUS_OK);
  EXPECT_EQ(ZqGetLinkPaperCells(narrow), 32);
  ASSERT_EQ(ZqCloseLink(narrow), ZQ_STATUS_OK);
  // The handle is passed again after closing, and the call has to answer with the status instead
  // of a cell count.
  EXPECT_EQ(ZqGetLinkPaperCells(narrow), ZQ_STATUS_NO_LINK);
  // A copy keeps the closed handle for the calls below, while link_ is cleared so that TearDown
  // leaves it alone.
  ZqLink* closed = link_;
  ASSERT_EQ(ZqCloseLink(closed), ZQ_STATUS_OK);
  link_ = nullptr;
  EXPECT_EQ(ZqPrintTableRow(closed, cells, 1, nullptr, nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqPrintRule(closed, nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqEncodeTableRow(closed, cells, 1, nullptr, nullptr, nullptr, nullptr, 0), ZQ_STATUS_NO_LINK);
  // Paper and table both named: the bytes need no printer.
  const ZqRowOptions named{1, 1, 0, 20, ZqTextOptions{"cp437", ZQ_UNPRINTABLE_REFUSE}};
  EXPECT_GT(ZqEncodeTableRow(closed, cells, 1, nullptr, &named, nullptr, nullptr, 0), 0);
}

}  // namespace
}  // namespace pelcor::test
