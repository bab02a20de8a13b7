// User-defined characters: ESC & defines them, ESC % puts them in place of
// the built-in ones, ESC ? removes one; drawn dot for dot in the font's cell.
#include <gtest/gtest.h>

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

const Bytes kInit = {0x1B, 0x40, 0x1C, 0x2E};  // ESC @, Chinese mode off
const Bytes kUserOn = {0x1B, 0x25, 1};
const Bytes kUserOff = {0x1B, 0x25, 0};
const Bytes kFontB = {0x1B, 0x4D, 1};

// Two different shapes, both using all 24 rows.
bool ShapeDot(int shape, int x, int y) {
  if (shape == 0) return x == 0 || y == 23 || (x + y) % 7 == 0;
  return y == 0 || x == 5 || (x * y) % 11 == 3;
}

// ESC & 3 c c: one character `columns` wide, three bytes a column.
Bytes Define(std::uint8_t code, int columns, int shape) {
  Bytes bytes = {0x1B, 0x26, 3, code, code, static_cast<std::uint8_t>(columns)};
  for (int x = 0; x < columns; ++x) {
    for (int k = 0; k < 3; ++k) {
      std::uint8_t b = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (ShapeDot(shape, x, k * 8 + bit)) b = static_cast<std::uint8_t>(b | (0x80 >> bit));
      }
      bytes.push_back(b);
    }
  }
  return bytes;
}

RenderResult RenderOne(const Bytes& bytes) {
  PrinterConfig config;
  return Render(bytes, config);
}

template <typename Expected>
::testing::AssertionResult SameDots(const Page& page, int rows, Expected expected) {
  int wrong = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < page.Width(); ++x) wrong += page.Dot(x, y) != expected(x, y) ? 1 : 0;
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " dots differ";
}

struct CellCase {
  const char* name;
  Bytes before;      // font and size commands
  int columns;       // defined
  int cellW, cellH;  // the font's cell
  int scale;
};

TEST(UserCharacters, DrawnDotForDotInTheFontCellAndScaled) {
  const CellCase kCases[] = {
      {"font A", {}, 12, 12, 24, 1},
      {"font A, narrower than its cell", {}, 7, 12, 24, 1},
      {"font B keeps 17 of the 24 rows", kFontB, 9, 9, 17, 1},
      {"font A at double size", {0x1D, 0x21, 0x11}, 12, 12, 24, 2},
  };
  for (const CellCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const RenderResult r = RenderOne(Join({kInit, c.before, Define('A', c.columns, 0), kUserOn, Text("AA"), {0x0A}}));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(r.events.empty());
    const int w = c.cellW * c.scale;
    // Below the cell (font B's rows 17..23) stays blank.
    EXPECT_TRUE(SameDots(r.pages[0], 24 * c.scale + 6, [&](int x, int y) {
      const int col = (x % w) / c.scale, row = y / c.scale;
      return x < 2 * w && col < c.columns && row < c.cellH && ShapeDot(0, col, row);
    }));
  }
}

TEST(UserCharacters, OffCancelledOrOtherFontPrintTheBuiltInGlyph) {
  const RenderResult builtIn = RenderOne(Join({kInit, Text("A"), {0x0A}}));
  const Page& a = builtIn.pages.at(0);
  ASSERT_GT(test::InkOf(a).count, 20);
  const Bytes define = Define('A', 12, 0);
  const Bytes kCases[] = {
      Join({kInit, define, Text("A"), {0x0A}}),                            // never switched on
      Join({kInit, define, kUserOn, kUserOff, Text("A"), {0x0A}}),         // switched off
      Join({kInit, define, kUserOn, {0x1B, 0x3F, 'A'}, Text("A"), {0x0A}}),  // ESC ? cancelled it
      Join({kInit, define, kUserOn, {0x1B, 0x40, 0x1C, 0x2E}, kUserOn, Text("A"), {0x0A}}),  // ESC @ forgot it
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    const RenderResult r = RenderOne(kCases[i]);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(SameDots(r.pages[0], 30, [&](int x, int y) { return a.Dot(x, y); }));
  }
  // Defined for font A: font B still draws its own "A", narrower than the definition.
  const RenderResult fontB = RenderOne(Join({kInit, define, kUserOn, kFontB, Text("A"), {0x0A}}));
  const RenderResult plainB = RenderOne(Join({kInit, kFontB, Text("A"), {0x0A}}));
  EXPECT_TRUE(SameDots(fontB.pages.at(0), 30, [&](int x, int y) { return plainB.pages.at(0).Dot(x, y); }));
}

TEST(UserCharacters, RedefinedCharacterLeavesTheOneAlreadySentAlone) {
  const RenderResult r =
      RenderOne(Join({kInit, Define('B', 12, 0), kUserOn, Text("B"), Define('B', 12, 1), Text("B"), {0x0A}}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(SameDots(r.pages[0], 24, [](int x, int y) {
    return x < 12 ? ShapeDot(0, x, y) : x < 24 && ShapeDot(1, x - 12, y);
  }));
}

TEST(UserCharacters, DefinitionWiderThanTheCellIsSkippedWhole) {
  // Font B's cell is 9 dots: 12 columns are refused, and the text after the
  // 36 bytes of columns still prints as text.
  const RenderResult r = RenderOne(Join({kInit, kFontB, Define('A', 12, 0), Text("A"), {0x0A}}));
  const RenderResult plain = RenderOne(Join({kInit, kFontB, Text("A"), {0x0A}}));
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].kind, PrinterEvent::Kind::kMalformed);
  EXPECT_TRUE(SameDots(r.pages.at(0), 30, [&](int x, int y) { return plain.pages.at(0).Dot(x, y); }));
}

}  // namespace
}  // namespace vprinter
