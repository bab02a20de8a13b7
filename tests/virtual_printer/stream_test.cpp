// The stream as a whole: commands split between pieces of input, unknown,
// malformed and cut-short commands, the explanation, and the page limit.
#include <gtest/gtest.h>

#include <cstring>

#include "render_helpers.h"
#include "virtual_printer/glyphs.h"

namespace vprinter {
namespace {

using test::Bytes;
using test::Join;
using test::Text;

// A bit of everything, so that every kind of command gets split somewhere.
Bytes MixedStream() {
  Bytes bytes = {0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1D, 0x21, 0x11};
  const std::string gbk = "\xD6\xD0\xCE\xC4 text";
  bytes.insert(bytes.end(), gbk.begin(), gbk.end());
  bytes.insert(bytes.end(),
               {0x0A, 0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x03, 0x00, 0xF0, 0x0F, 0xAA, 0x55, 0xFF,
                0x81, 0x1D, 0x68, 40,   0x1D, 0x6B, 0x49, 0x05, '{',  'B',  'a',  'b',  'c'});
  bytes.insert(bytes.end(), {0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 'q', 'r',  's',  0x1D, 0x28,
                             0x6B, 0x03, 0x00, 0x31, 0x51, 0x30, 0x1B, 0x4A, 10,  0x1D, 0x56, 0x42, 0x00});
  return bytes;
}

std::vector<Bytes> PagesOf(const std::vector<Page>& pages) {
  std::vector<Bytes> all;
  for (const Page& page : pages) {
    Bytes bits;
    for (int y = 0; y < page.Length(); ++y)
      bits.insert(bits.end(), page.Row(y), page.Row(y) + page.BytesPerRow());
    all.push_back(std::move(bits));
  }
  return all;
}

TEST(Stream, PiecesOfAnySizeGiveTheSamePaper) {
  const Bytes bytes = MixedStream();
  const RenderResult whole = Render(bytes);
  ASSERT_EQ(whole.pages.size(), 1u);
  ASSERT_TRUE(whole.events.size() == 1u && whole.events[0].kind == PrinterEvent::Kind::kCut);
  for (std::size_t piece : {1u, 2u, 3u, 7u}) {
    std::vector<Page> pages;
    std::vector<PrinterEvent> events;
    Interpreter interpreter;
    interpreter.OnPage([&](Page&& page) { pages.push_back(std::move(page)); });
    interpreter.OnEvent([&](const PrinterEvent& event) { events.push_back(event); });
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      interpreter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    interpreter.Finish();
    EXPECT_EQ(PagesOf(pages), PagesOf(whole.pages)) << "pieces of " << piece;
    EXPECT_EQ(events.size(), 1u) << "pieces of " << piece;
  }
}

struct BrokenCase {
  const char* name;
  Bytes bytes;
  PrinterEvent::Kind kind;
  std::size_t offset;
  bool textAfter = true;  // false: the command takes the rest of the stream
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

class BrokenCommand : public ::testing::TestWithParam<BrokenCase> {};

// The broken command is reported at its offset, and the text after it still
// prints in the first cell of its line.
TEST_P(BrokenCommand, IsReportedAndSkipped) {
  const BrokenCase& c = GetParam();
  const bool truncated = c.kind == PrinterEvent::Kind::kTruncated || !c.textAfter;
  const Bytes bytes = truncated ? Join({Text("A\n"), c.bytes}) : Join({Text("A\n"), c.bytes, Text("Z\n")});
  const RenderResult result = test::RenderCells(bytes);
  ASSERT_GE(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].kind, c.kind) << result.events[0].detail;
  EXPECT_EQ(result.events[0].offset, c.offset + 2);
  ASSERT_EQ(result.pages.size(), 1u);
  ASSERT_GE(result.cells.size(), 1u);
  EXPECT_EQ(result.cells[0].character, U'A');
  if (!truncated) {
    ASSERT_EQ(result.cells.size(), 2u);
    EXPECT_EQ(result.cells[1].character, U'Z');
    EXPECT_EQ(result.cells[1].x, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenCommand,
    ::testing::Values(
        BrokenCase{"unknown_esc", {0x1B, 0x99}, PrinterEvent::Kind::kUnknown, 0},
        BrokenCase{"unknown_gs", {0x1D, 0x01}, PrinterEvent::Kind::kUnknown, 0},
        BrokenCase{"unknown_fs", {0x1C, 0x7A}, PrinterEvent::Kind::kUnknown, 0},
        BrokenCase{"unknown_dle", {0x10, 0x7A}, PrinterEvent::Kind::kUnknown, 0},
        BrokenCase{"justification_out_of_range", {0x1B, 0x61, 0x07}, PrinterEvent::Kind::kMalformed, 0},
        BrokenCase{"raster_mode_out_of_range",
                   {0x1D, 0x76, 0x30, 0x09, 1, 0, 1, 0},
                   PrinterEvent::Kind::kMalformed,
                   0},
        BrokenCase{"barcode_system_unknown", {0x1D, 0x6B, 0x30}, PrinterEvent::Kind::kMalformed, 0},
        BrokenCase{"ean13_letters", Join({{0x1D, 0x6B, 0x43, 12}, Text("ABCDEFGHIJKL")}),
                   PrinterEvent::Kind::kMalformed, 0},
        BrokenCase{"nv_picture_not_defined", {0x1C, 0x70, 0x05, 0x00}, PrinterEvent::Kind::kMalformed, 0},
        BrokenCase{"qr_print_without_data",
                   {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30},
                   PrinterEvent::Kind::kMalformed,
                   0},
        BrokenCase{"cut_mode_unknown", {0x1D, 0x56, 0x07}, PrinterEvent::Kind::kMalformed, 0},
        BrokenCase{"raster_cut_short",
                   {0x1D, 0x76, 0x30, 0x00, 0x10, 0x00, 0x10, 0x00, 0xFF},
                   PrinterEvent::Kind::kTruncated,
                   0},
        BrokenCase{"nv_beyond_the_printers_memory",
                   {0x1C, 0x71, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
                   PrinterEvent::Kind::kMalformed,
                   0,
                   false},
        BrokenCase{"lone_escape_at_the_end", {0x1B}, PrinterEvent::Kind::kTruncated, 0}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Graphics data is skipped as it arrives, however long it says it is, and
// what follows it prints.
TEST(Stream, LongCommandBodiesAreSkippedWithoutGatheringThem) {
  const Bytes graphics = {0x1D, 0x38, 0x4C, 0x00, 0x00, 0x10, 0x00, 0x30, 0x70};  // 1 MiB body
  Interpreter interpreter;
  std::vector<Page> pages;
  interpreter.OnPage([&](Page&& page) { pages.push_back(std::move(page)); });
  interpreter.Feed(graphics);
  const Bytes chunk(64 * 1024, 0x41);
  for (int i = 0; i < 16; ++i) interpreter.Feed(chunk);
  interpreter.Feed(Text("Z\n"));
  interpreter.Finish();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Length(), 30);  // only the line after the body
}

TEST(Stream, ExplainGivesOffsetNameAndMeaning) {
  PrinterConfig config;
  config.explain = true;
  const Bytes bytes = Join({{0x1B, 0x40},
                            Text("Hi"),
                            {0x1D, 0x76, 0x30, 0x00, 72, 0, 120, 0},
                            Bytes(72 * 120, 0),
                            {0x1D, 0x56, 0x42, 0x00}});
  const RenderResult result = Render(bytes, config);
  ASSERT_EQ(result.explain.size(), 4u);
  EXPECT_EQ(result.explain[0].name, "ESC @");
  EXPECT_EQ(result.explain[1].offset, 2u);
  EXPECT_EQ(result.explain[1].meaning, "\"Hi\"");
  EXPECT_EQ(result.explain[2].offset, 4u);
  EXPECT_EQ(result.explain[2].name, "GS v 0");
  EXPECT_EQ(result.explain[2].meaning, "raster 576×120 dots, normal");
  EXPECT_EQ(result.explain[3].offset, 12u + 72 * 120);
  EXPECT_EQ(result.explain[3].meaning, "partial cut");
}

TEST(Stream, PageStopsAtItsLimitAndSaysSo) {
  PrinterConfig config;
  config.maxPageLength = 1000;
  Bytes bytes;
  for (int i = 0; i < 20; ++i) bytes.insert(bytes.end(), {0x1B, 0x4A, 255, 'x'});
  const RenderResult result = Render(bytes, config);
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].Length(), 1000);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].kind, PrinterEvent::Kind::kPageLimit);
}

TEST(Stream, CodePageTableDecodesHighBytesThroughIconv) {
  // FS . then ESC t 16 (WPC1252): 0x80 is the euro sign; table 0 (PC437) has
  // a C cedilla there.
  const RenderResult euro = test::RenderCells({0x1C, 0x2E, 0x1B, 0x74, 16, 0x80, 0x0A});
  const RenderResult cedilla = test::RenderCells({0x1C, 0x2E, 0x1B, 0x74, 0, 0x80, 0x0A});
  ASSERT_EQ(euro.cells.size(), 1u);
  ASSERT_EQ(cedilla.cells.size(), 1u);
  EXPECT_EQ(euro.cells[0].character, U'\u20AC');
  EXPECT_EQ(cedilla.cells[0].character, U'\u00C7');
  EXPECT_GT(test::InkOf(euro.pages[0]).count, 0);
}

// ESC t n then one byte: the character the printer draws for it.
struct TableByte {
  int table;
  std::uint8_t byte;
  char32_t character;
};

TEST(Stream, EachCodePageDrawsItsCharacterForTheByte) {
  const TableByte kCases[] = {
      {0, 0x80, U'\u00C7'},   // PC437: C cedilla
      {1, 0x95, U'\u2500'},   // katakana page: the horizontal line of rules
      {1, 0xB1, U'\uFF71'},   // katakana page: half-width A
      {2, 0x9B, U'\u00F8'},   // PC850
      {11, 0xA4, U'\u0391'},  // PC851: Greek capital alpha
      {16, 0x80, U'\u20AC'},  // WPC1252: the euro sign
      {17, 0x80, U'\u0410'},  // PC866
      {19, 0xD5, U'\u20AC'},  // PC858: the euro sign
      {44, 0xF2, U'\u0490'},  // PC1125: Ukrainian G with upturn
      {53, 0xA3, U'\u04D8'},  // KZ-1048: schwa
  };
  for (const TableByte& c : kCases) {
    SCOPED_TRACE("ESC t " + std::to_string(c.table) + " byte " + std::to_string(c.byte));
    const RenderResult result =
        test::RenderCells({0x1C, 0x2E, 0x1B, 0x74, static_cast<std::uint8_t>(c.table), c.byte, 0x0A});
    ASSERT_EQ(result.cells.size(), 1u);
    EXPECT_EQ(result.cells[0].character, c.character);
    EXPECT_TRUE(result.events.empty());
    EXPECT_GT(test::InkOf(result.pages.at(0)).count, 0);
  }
}

TEST(Stream, ChineseModeTakesGbkPairsOnlyWhileOn) {
  const Bytes zhong = {0xD6, 0xD0, 0x0A};
  const RenderResult on = test::RenderCells(Join({{0x1C, 0x26}, zhong}));
  ASSERT_EQ(on.cells.size(), 1u);
  EXPECT_TRUE(on.cells[0].twoByte);
  EXPECT_EQ(on.cells[0].character, U'\u4E2D');
  const RenderResult off = test::RenderCells(Join({{0x1C, 0x2E}, zhong}));
  ASSERT_EQ(off.cells.size(), 2u);
  EXPECT_FALSE(off.cells[0].twoByte);
}

// Glyphs drawn in hundreds of sizes and spacings outgrow the glyph cache,
// which then starts afresh, often with glyphs of the line in progress still
// to print: every page comes out as it does from a fresh interpreter.
TEST(Stream, GlyphCacheStartingAfreshMidLineLosesNothing) {
  const auto page = [](int spacing) {
    return Join({{0x1D, 0x21, 0x77, 0x1B, 0x20, static_cast<std::uint8_t>(spacing)},
                 Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), {0x1D, 0x56, 0x00}});
  };
  Bytes all;
  for (int spacing = 0; spacing < 256; ++spacing) all = Join({all, page(spacing)});
  const auto glyphs = std::make_shared<GlyphCells>();
  const RenderResult whole = Render(all, {}, glyphs);
  ASSERT_EQ(whole.pages.size(), 256u);
  for (int spacing = 0; spacing < 256; ++spacing) {
    const RenderResult alone = Render(page(spacing), {}, glyphs);
    ASSERT_EQ(alone.pages.size(), 1u);
    const Page& expected = alone.pages[0];
    const Page& got = whole.pages[static_cast<std::size_t>(spacing)];
    ASSERT_EQ(got.Length(), expected.Length()) << spacing;
    for (int y = 0; y < expected.Length(); ++y) {
      ASSERT_EQ(std::memcmp(got.Row(y), expected.Row(y), expected.BytesPerRow()), 0) << spacing << " row " << y;
    }
  }
}

}  // namespace
}  // namespace vprinter
