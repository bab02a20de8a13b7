// Page mode: text and pictures drawn into the print area in each direction,
// the area's place on the paper, vertical positions, printing with FF and
// ESC FF, clearing, clipping and leaving page mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render_helpers.h"
#include "virtual_printer/interpreter.h"

namespace vprinter {
namespace {

using test::Bytes;
using test::Join;
using test::Text;

constexpr int kSheetLength = 1662;  // the default page area's length

Bytes U16(int v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; }

const Bytes kInit = {0x1B, 0x40, 0x1C, 0x2E};  // ESC @, Chinese mode off
const Bytes kPageMode = {0x1B, 0x4C};
const Bytes kPrintPage = {0x0C};
const Bytes kPrintPageAndStay = {0x1B, 0x0C};

Bytes Direction(int d) { return {0x1B, 0x54, static_cast<std::uint8_t>(d)}; }
Bytes Area(int x, int y, int dx, int dy) { return Join({{0x1B, 0x57}, U16(x), U16(y), U16(dx), U16(dy)}); }
Bytes VerticalAt(int y) { return Join({{0x1D, 0x24}, U16(y)}); }
Bytes VerticalMove(int dy) { return Join({{0x1D, 0x5C}, U16(dy & 0xFFFF)}); }

// A 16 × 12 picture with no symmetry a wrong turn could hide behind.
bool PictureDot(int x, int y) { return ((x * 7 + y * 3) % 5 == 0) || (x < 3 && y < 8) || y == 11; }

Bytes Picture() {
  Bytes bytes = {0x1D, 0x76, 0x30, 0x00, 2, 0, 12, 0};
  for (int y = 0; y < 12; ++y) {
    for (int byte = 0; byte < 2; ++byte) {
      std::uint8_t b = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (PictureDot(byte * 8 + bit, y)) b = static_cast<std::uint8_t>(b | (0x80 >> bit));
      }
      bytes.push_back(b);
    }
  }
  return bytes;
}

RenderResult RenderOne(const Bytes& bytes, bool explain = false) {
  PrinterConfig config;
  config.explain = explain;
  config.recordCells = true;
  return Render(bytes, config);
}

// Every dot of `page` in [0, width) × [0, rows) equals `expected(x, y)`.
template <typename Expected>
::testing::AssertionResult SameDots(const Page& page, int rows, Expected expected) {
  int wrong = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      if (page.Dot(x, y) == expected(x, y)) continue;
      if (wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " dots differ, the first at (" << firstX << ", " << firstY << ")";
}

// The content of every direction's case: two lines of text, then a picture
// standing on a baseline set with GS $ and moved on with GS \.
Bytes Content() {
  return Join({Text("AbQ"), {0x0A}, Text("yZ"), {0x0A}, VerticalAt(100), Picture(), VerticalMove(-20),
               {0x1B, 0x24, 40, 0}, Text("k"), {0x1B, 0x2A, 33, 3, 0, 0xFF, 0x00, 0x81, 0x18, 0x3C, 0x00, 0x01, 0x02, 0x04},
               {0x0A}});
}

// The view of the content: the page of direction 0 in an area the size of
// the view, placed at the top left.
Page View(int width, int height) {
  const RenderResult r = RenderOne(Join({kInit, Area(0, 0, width, height), kPageMode, Content(), kPrintPage}));
  EXPECT_EQ(r.pages.size(), 1u);
  return r.pages.at(0);
}

TEST(PageMode, LeftToRightTextLiesAsInStandardMode) {
  const Bytes text = Join({Text("Page 1"), {0x0A}, Text("mode!"), {0x0A}});
  const RenderResult standard = RenderOne(Join({kInit, text}));
  const RenderResult paged = RenderOne(Join({kInit, kPageMode, text, kPrintPage}));
  ASSERT_EQ(paged.pages.size(), 1u);
  const Page& s = standard.pages.at(0);
  // The whole default area is printed: the printable width by its length.
  EXPECT_EQ(paged.pages[0].Length(), kSheetLength);
  EXPECT_GT(test::InkOf(s).count, 100);
  EXPECT_TRUE(SameDots(paged.pages[0], kSheetLength, [&](int x, int y) { return s.Dot(x, y); }));
}

TEST(PageMode, LineFeedsMoveByTheLineSpacingEvenBelowTheLineHeight) {
  // ESC 3 10: standard mode still moves a 24-dot line by 24; page mode by 10.
  const RenderResult one = RenderOne(Join({kInit, Text("H"), {0x0A}}));
  const RenderResult r = RenderOne(Join({kInit, {0x1B, 0x33, 10}, kPageMode, Text("H"), {0x0A}, Text("H"), {0x0A},
                                         Text("H"), kPrintPage}));
  ASSERT_EQ(r.pages.size(), 1u);
  const Page& s = one.pages.at(0);
  EXPECT_TRUE(SameDots(r.pages[0], kSheetLength,
                       [&](int x, int y) { return s.Dot(x, y) || s.Dot(x, y - 10) || s.Dot(x, y - 20); }));
}

TEST(PageMode, PictureStandsOnTheBaselineSetWithGsDollar) {
  const RenderResult r = RenderOne(Join({kInit, kPageMode, VerticalAt(100), Picture(), kPrintPage}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(SameDots(r.pages[0], kSheetLength, [](int x, int y) {
    return x < 16 && y >= 88 && y < 100 && PictureDot(x, y - 88);
  }));
}

TEST(PageMode, FirstPictureOfThePageStartsAtTheTop) {
  const RenderResult r = RenderOne(Join({kInit, kPageMode, Picture(), kPrintPage}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(SameDots(r.pages[0], kSheetLength, [](int x, int y) { return x < 16 && y < 12 && PictureDot(x, y); }));
}

TEST(PageMode, BarCodeStandsOnTheBaseline) {
  // CODE128 "{Babc", 40 dots high, no text: its bars end on row 200.
  const Bytes code = {0x1D, 0x68, 40, 0x1D, 0x6B, 73, 5, '{', 'B', 'a', 'b', 'c'};
  const RenderResult r = RenderOne(Join({kInit, kPageMode, VerticalAt(200), code, kPrintPage}));
  const RenderResult standard = RenderOne(Join({kInit, code}));
  ASSERT_EQ(r.pages.size(), 1u);
  const test::Ink bars = test::InkOf(standard.pages.at(0));
  ASSERT_EQ(bars.bottom - bars.top, 40);
  EXPECT_TRUE(SameDots(r.pages[0], kSheetLength, [&](int x, int y) { return standard.pages[0].Dot(x, y - 160); }));
}

TEST(PageMode, VerticalPositionsSetTheBaseline) {
  // "A" on baseline 100, then 30 dots up, then 50 further down from there.
  const Bytes a = Text("A");
  const RenderResult one = RenderOne(Join({kInit, a, {0x0A}}));
  const RenderResult r = RenderOne(Join({kInit, kPageMode, VerticalAt(100), a, VerticalMove(-30), a,
                                         VerticalMove(50), a, kPrintPage}));
  ASSERT_EQ(r.pages.size(), 1u);
  const Page& s = one.pages.at(0);  // "A" in a 12 × 24 cell from the top left
  EXPECT_TRUE(SameDots(r.pages[0], kSheetLength, [&](int x, int y) {
    // Each A follows the one before along the line; its cell's bottom on the baseline.
    return s.Dot(x, y - 76) || s.Dot(x - 12, y - 46) || s.Dot(x - 24, y - 96);
  }));
}

TEST(PageMode, AreaOffsetMovesTheDrawing) {
  const int ax = 100, ay = 40;
  const Page view = View(200, 300);
  const RenderResult r =
      RenderOne(Join({kInit, Area(ax, ay, 200, 300), kPageMode, Content(), kPrintPage}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].Length(), ay + 300);  // down to the area's bottom edge
  EXPECT_GT(test::InkOf(view).count, 100);
  EXPECT_TRUE(SameDots(r.pages[0], ay + 300, [&](int x, int y) { return view.Dot(x - ax, y - ay); }));
  // The first character, "A", has its cell at the area's top left corner.
  ASSERT_FALSE(r.cells.empty());
  EXPECT_EQ(r.cells[0].character, U'A');
  EXPECT_EQ(r.cells[0].x, ax);
  EXPECT_EQ(r.cells[0].y, ay);
}

// Direction, area and where the view's first dot row must appear.
struct DirectionCase {
  int direction;
  // Where view dot (x, y) of a view `w` wide lands in an area at (ax, ay)
  // of dx × dy dots.
  int (*sheetX)(int x, int y, int ax, int dx, int dy);
  int (*sheetY)(int x, int y, int ay, int dx, int dy);
};

TEST(PageMode, EachDirectionTurnsTheViewOntoTheArea) {
  const int ax = 60, ay = 30, dx = 240, dy = 320;
  const DirectionCase kCases[] = {
      {0, [](int x, int, int ax, int, int) { return ax + x; }, [](int, int y, int ay, int, int) { return ay + y; }},
      // Bottom to top: lines run up from the bottom edge, the first at the left.
      {1, [](int, int y, int ax, int, int) { return ax + y; },
       [](int x, int, int ay, int, int dy) { return ay + dy - 1 - x; }},
      // Upside down: from the bottom right corner leftwards.
      {2, [](int x, int, int ax, int dx, int) { return ax + dx - 1 - x; },
       [](int, int y, int ay, int, int dy) { return ay + dy - 1 - y; }},
      // Top to bottom: lines run down from the top edge, the first at the right.
      {3, [](int, int y, int ax, int dx, int) { return ax + dx - 1 - y; },
       [](int x, int, int ay, int, int) { return ay + x; }},
  };
  for (const DirectionCase& c : kCases) {
    SCOPED_TRACE("ESC T " + std::to_string(c.direction));
    const bool sideways = c.direction % 2 == 1;
    const int w = sideways ? dy : dx, h = sideways ? dx : dy;
    const Page view = View(w, h);
    // The expected sheet: each view dot moved to its place.
    std::vector<std::vector<bool>> expected(ay + dy, std::vector<bool>(576, false));
    int dots = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (!view.Dot(x, y)) continue;
        expected.at(c.sheetY(x, y, ay, dx, dy)).at(c.sheetX(x, y, ax, dx, dy)) = true;
        ++dots;
      }
    }
    ASSERT_GT(dots, 100);
    const RenderResult r = RenderOne(
        Join({kInit, Area(ax, ay, dx, dy), Direction(c.direction), kPageMode, Content(), kPrintPage}));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].Length(), ay + dy);
    EXPECT_TRUE(SameDots(r.pages[0], ay + dy, [&](int x, int y) { return expected[y][x]; }));
  }
}

TEST(PageMode, FirstLineSitsAtTheStartCornerOfEachDirection) {
  // One character: its ink lies in the quarter of the area where the
  // direction starts.
  const int ax = 0, ay = 0, dx = 400, dy = 400;
  struct Corner {
    int direction;
    bool right, bottom;
  };
  for (const Corner c : {Corner{0, false, false}, Corner{1, false, true}, Corner{2, true, true},
                         Corner{3, true, false}}) {
    SCOPED_TRACE(c.direction);
    const RenderResult r = RenderOne(
        Join({kInit, Area(ax, ay, dx, dy), Direction(c.direction), kPageMode, Text("W"), kPrintPage}));
    ASSERT_EQ(r.pages.size(), 1u);
    const test::Ink ink = test::InkOf(r.pages[0]);
    ASSERT_GT(ink.count, 0);
    EXPECT_EQ(ink.left >= dx / 2, c.right);
    EXPECT_EQ(ink.top >= dy / 2, c.bottom);
    EXPECT_LT(ink.right - ink.left, 30);
    EXPECT_LT(ink.bottom - ink.top, 30);
    // Its cell, turned with it, holds the ink.
    ASSERT_EQ(r.cells.size(), 1u);
    const PlacedCell& cell = r.cells[0];
    EXPECT_EQ(cell.character, U'W');
    EXPECT_EQ(cell.width, c.direction % 2 ? 24 : 12);
    EXPECT_EQ(cell.height, c.direction % 2 ? 12 : 24);
    EXPECT_LE(cell.x, ink.left);
    EXPECT_LE(cell.y, ink.top);
    EXPECT_GE(cell.x + cell.width, ink.right);
    EXPECT_GE(cell.y + cell.height, ink.bottom);
  }
}

TEST(PageMode, DirectionChangedMidPageKeepsWhatWasDrawn) {
  const RenderResult r = RenderOne(Join({kInit, Area(0, 0, 400, 400), kPageMode, Text("W"), Direction(2),
                                         Text("W"), kPrintPage}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_GT(test::InkIn(r.pages[0], 0, 0, 30, 30).count, 0);
  // The second starts afresh at the new direction's corner, not one
  // character further along.
  const test::Ink second = test::InkIn(r.pages[0], 200, 200, 400, 400);
  EXPECT_GT(second.count, 0);
  EXPECT_GT(second.right, 400 - 12);
  EXPECT_GT(second.bottom, 400 - 6);
}

TEST(PageMode, EscFfPrintsAndStaysFfPrintsAndLeaves) {
  const RenderResult r = RenderOne(Join({kInit, Area(0, 0, 200, 100), kPageMode, Text("a"), kPrintPageAndStay,
                                         Text("b"), kPrintPage, Text("c"), {0x0A}}));
  ASSERT_EQ(r.pages.size(), 1u);
  const Page& p = r.pages[0];
  // Two areas of 100 rows, then a standard-mode line of 30 dots.
  EXPECT_EQ(p.Length(), 100 + 100 + 30);
  EXPECT_GT(test::InkIn(p, 0, 0, 12, 24).count, 0);
  EXPECT_GT(test::InkIn(p, 0, 100, 12, 124).count, 0);
  EXPECT_GT(test::InkIn(p, 0, 200, 12, 224).count, 0);
  // "a" is printed once only: the second area starts empty.
  EXPECT_EQ(test::InkIn(p, 0, 0, 576, 100).count, test::InkIn(p, 0, 0, 12, 24).count);
}

TEST(PageMode, CanClearsTheAreaAndEscSDropsIt) {
  const RenderResult cancelled =
      RenderOne(Join({kInit, Area(0, 0, 200, 100), kPageMode, Text("a"), {0x18}, Text("b"), kPrintPage}));
  const RenderResult b = RenderOne(Join({kInit, Area(0, 0, 200, 100), kPageMode, Text("b"), kPrintPage}));
  ASSERT_EQ(cancelled.pages.size(), 1u);
  EXPECT_TRUE(SameDots(cancelled.pages[0], 100, [&](int x, int y) { return b.pages.at(0).Dot(x, y); }));

  const RenderResult dropped = RenderOne(Join({kInit, kPageMode, Text("a"), {0x1B, 0x53}, Text("b"), {0x0A}}));
  ASSERT_EQ(dropped.pages.size(), 1u);
  EXPECT_EQ(dropped.pages[0].Length(), 30);
  EXPECT_TRUE(dropped.events.empty());
}

TEST(PageMode, EscAtLeavesPageModeAndClearsTheArea) {
  const RenderResult r = RenderOne(Join({kInit, kPageMode, Text("a"), {0x1B, 0x40}, Text("b"), {0x0A}}));
  const RenderResult b = RenderOne(Join({kInit, Text("b"), {0x0A}}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].Length(), 30);
  EXPECT_TRUE(SameDots(r.pages[0], 30, [&](int x, int y) { return b.pages.at(0).Dot(x, y); }));
}

TEST(PageMode, NothingLeavesTheArea) {
  const int ax = 100, ay = 50, dx = 40, dy = 30;
  // Text that wraps and runs below the area, a picture past its edge, a
  // baseline at the area's last row; and an area far larger than the sheet.
  const Bytes content = Join({Text("WWWWWWWWWWWW"), {0x0A}, Text("WWWW"), {0x0A}, VerticalAt(dy - 1), Picture(),
                              {0x1B, 0x24, 30, 0}, Picture()});
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const RenderResult r =
        RenderOne(Join({kInit, Area(ax, ay, dx, dy), Direction(d), kPageMode, content, kPrintPage}));
    ASSERT_EQ(r.pages.size(), 1u);
    const test::Ink all = test::InkOf(r.pages[0]);
    ASSERT_GT(all.count, 0);
    EXPECT_EQ(test::InkIn(r.pages[0], ax, ay, ax + dx, ay + dy).count, all.count);
  }
  const RenderResult huge =
      RenderOne(Join({kInit, Area(500, 1000, 65535, 65535), kPageMode, content, kPrintPage}));
  ASSERT_EQ(huge.pages.size(), 1u);
  EXPECT_EQ(huge.pages[0].Length(), kSheetLength);
  EXPECT_EQ(test::InkIn(huge.pages[0], 500, 1000, 576, kSheetLength).count, test::InkOf(huge.pages[0]).count);
}

TEST(PageMode, ExplainNamesEachCommandAndAnUnprintedPageIsReported) {
  const RenderResult r = RenderOne(Join({kInit, Area(8, 16, 200, 100), Direction(3), kPageMode, VerticalAt(40),
                                         VerticalMove(-8), Text("x"), {0x18}, kPrintPageAndStay, Text("y")}),
                                   true);
  std::vector<std::string> names;
  for (const ExplainLine& line : r.explain) names.push_back(line.name);
  for (const char* name : {"ESC W", "ESC T", "ESC L", "GS $", "GS \\", "CAN", "ESC FF"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].kind, PrinterEvent::Kind::kOther);
  EXPECT_NE(r.events[0].detail.find("page mode"), std::string::npos);
}

}  // namespace
}  // namespace vprinter
