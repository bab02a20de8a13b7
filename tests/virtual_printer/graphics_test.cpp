// Graphics (GS ( L and GS 8 L) drawn dot for dot where GS v 0 would draw the
// same picture, NV graphics kept, printed, deleted and listed, and every
// length-prefixed command passed over by the length it declares.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "escpos_bytes.h"
#include "render_helpers.h"
#include "served_emulator.h"
#include "support/temp_work_dir.h"

namespace vprinter {
namespace {

using test::Bytes;
using test::Join;
using test::Text;
namespace escpos = pelcor::escpos;
namespace gs = pelcor::escpos::gs;

// A pattern with no regularity a layout mistake could hide behind.
bool PatternDot(int x, int y) {
  // Unsigned arithmetic wraps, so each dot gets the same value on every run and platform. At (0,
  // 0) the hash stays 0, which makes the top left dot inked.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  // Inks about one dot in four. The ink threshold in PrintLikeTheSameRasterImage relies on this
  // density.
  return (h & 3) == 0;
}

// Low byte first: Le(300, 2) gives 0x2C 0x01. Bits that do not fit into `bytes` are dropped
// without notice, so a two-byte field holds at most 65535.
Bytes Le(std::uint64_t value, int bytes) {
  Bytes out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

// Rows of whole bytes, MSB first; `inkedPadding` sets the dots past the
// width, which must not print.
Bytes RasterData(int width, int height, bool inkedPadding = false) {
  // Rounds up to whole bytes: a width of 101 takes 13 bytes a row and leaves 3 padding dots at its
  // right end.
  const int rowBytes = (width + 7) / 8;
  Bytes data(static_cast<std::size_t>(rowBytes * height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < rowBytes * 8; ++x) {
      // The loop runs over the padding too; only dots inside the width come from the pattern.
      const bool ink = x < width ? PatternDot(x, y) : inkedPadding;
      // The top bit is the leftmost dot of its byte, so x = 9 sets 0x40 in the second byte of the
      // row.
      if (ink) data[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return data;
}

// Columns of 8-dot bytes, top to bottom, left to right.
Bytes ColumnData(int width, int height) {
  // Height rounds up here as width does in RasterData: 37 dots take 5 bytes a column, and the last
  // 3 dots stay blank.
  const int byteRows = (height + 7) / 8;
  Bytes data(static_cast<std::size_t>(width * byteRows), 0);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      // All bytes of one column lie together, so the index steps by byteRows for each x. The
      // pattern is the same as in RasterData, so both layouts describe one picture.
      if (PatternDot(x, y)) data[static_cast<std::size_t>(x * byteRows + y / 8)] |= static_cast<std::uint8_t>(0x80 >> (y % 8));
    }
  }
  return data;
}

enum class Form { kShort, kLong };  // GS ( L with 2 length bytes, GS 8 L with 4

// The body starts with the m and function bytes, and the length counts exactly the body, not the
// three command bytes or the length itself. A body above 65535 bytes must use kLong, because the
// short form has only two length bytes to hold it.
Bytes Graphics(Form form, const Bytes& body) {
  if (form == Form::kShort) return Join({{escpos::kGs, gs::kExtended, gs::kExtendedGraphics}, Le(body.size(), 2), body});
  return Join({{escpos::kGs, gs::kLongExtended, gs::kExtendedGraphics}, Le(body.size(), 4), body});
}

// Width first, then height, two bytes each. The unit is the caller's: dots for the graphics
// commands, but bytes across for GS v 0.
Bytes Size(int width, int height) { return Join({Le(static_cast<std::uint64_t>(width), 2), Le(static_cast<std::uint64_t>(height), 2)}); }

// Only puts the picture into the print buffer; PrintBuffer() has to follow before anything appears
// on paper. The scale is fixed here, at storing time. `inkedPadding` has an effect only on raster
// data.
Bytes Store(Form form, bool columns, int width, int height, int wide, int tall, bool inkedPadding = false) {
  const std::uint8_t fn = columns ? gs::kGraphicsStoreColumn : gs::kGraphicsStoreRaster;
  // Ten parameter bytes come before the data: six single ones and four of size. The cut lengths in
  // the LyingGraphics cases are counted against this layout.
  return Graphics(form, Join({{gs::kGraphicsM, fn, gs::kGraphicsMonochrome, static_cast<std::uint8_t>(wide),
                               static_cast<std::uint8_t>(tall), gs::kGraphicsColour1},
                              Size(width, height),
                              columns ? ColumnData(width, height) : RasterData(width, height, inkedPadding)}));
}

Bytes PrintBuffer() { return Graphics(Form::kShort, {gs::kGraphicsM, gs::kGraphicsPrintBuffer}); }

// Only key[0] and key[1] are read, so the key needs no terminating zero. Unlike in Store, there is
// no scale, which PrintNv gives instead, and the colour byte comes after the size, making eleven
// bytes before the data.
Bytes DefineNv(bool columns, const char* key, int width, int height, Form form = Form::kShort) {
  const std::uint8_t fn = columns ? gs::kGraphicsDefineColumn : gs::kGraphicsDefineRaster;
  return Graphics(form, Join({{gs::kGraphicsM, fn, gs::kGraphicsMonochrome, static_cast<std::uint8_t>(key[0]),
                               static_cast<std::uint8_t>(key[1]), 1},
                              Size(width, height),
                              {gs::kGraphicsColour1},
                              columns ? ColumnData(width, height) : RasterData(width, height)}));
}

Bytes PrintNv(const char* key, int wide, int tall) {
  return Graphics(Form::kShort, {gs::kGraphicsM, gs::kGraphicsPrintKey, static_cast<std::uint8_t>(key[0]),
                                 static_cast<std::uint8_t>(key[1]), static_cast<std::uint8_t>(wide),
                                 static_cast<std::uint8_t>(tall)});
}

Bytes DeleteNv(const char* key) {
  return Graphics(Form::kShort, {gs::kGraphicsM, gs::kGraphicsDeleteKey, static_cast<std::uint8_t>(key[0]),
                                 static_cast<std::uint8_t>(key[1])});
}

// The same picture as GS v 0, rows padded with blank dots.
Bytes RasterV0(int width, int height, int wide, int tall) {
  // Bit 0 doubles the width and bit 1 the height, so 2 × 2 gives 1 | 2 = 3 and 1 × 2 gives 2. The
  // scales must be 1 or 2.
  const int mode = (wide - 1) | (tall - 1) << 1;
  // GS v 0 takes its width in bytes, not dots: 101 dots are sent as 13. That is why the padding
  // prints here as blank dots, and why it must be blank in the reference picture.
  return Join({{escpos::kGs, gs::kRasterImage, gs::kRasterImageFunction, static_cast<std::uint8_t>(mode)},
               Size((width + 7) / 8, height), RasterData(width, height)});
}

// 0 is left, 1 centre and 2 right.
Bytes Align(int a) { return {escpos::kEsc, escpos::esc::kAlign, static_cast<std::uint8_t>(a)}; }

// Flattens each page to its row bytes, so that one EXPECT_EQ compares the number of pages, their
// lengths and every dot.
std::vector<Bytes> PagesOf(const std::vector<Page>& pages) {
  std::vector<Bytes> all;
  for (const Page& page : pages) {
    Bytes bits;
    for (int y = 0; y < page.Length(); ++y) bits.insert(bits.end(), page.Row(y), page.Row(y) + page.BytesPerRow());
    all.push_back(std::move(bits));
  }
  return all;
}

// The stream fed `piece` bytes at a time.
RenderResult RenderInPieces(const Bytes& bytes, std::size_t piece) {
  // The callbacks hold references to `result` and fill it while Feed and Finish run.
  RenderResult result;
  PrinterConfig config;
  // SkippedFunction checks the explanation lines, which are collected through this setting.
  config.explain = true;
  Interpreter interpreter(config);
  interpreter.OnPage([&](Page&& page) { result.pages.push_back(std::move(page)); });
  interpreter.OnEvent([&](const PrinterEvent& event) { result.events.push_back(event); });
  // `piece` must not be 0, or the loop would never advance. The last piece is cut to what is left.
  for (std::size_t at = 0; at < bytes.size(); at += piece) interpreter.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
  // Ends the stream, which is when a command still waiting for bytes is reported, so the results
  // are complete only after this call.
  interpreter.Finish();
  result.explain = interpreter.ExplainLines();
  return result;
}

std::size_t CountOf(const RenderResult& result, PrinterEvent::Kind kind) {
  return static_cast<std::size_t>(
      std::count_if(result.events.begin(), result.events.end(), [kind](const PrinterEvent& e) { return e.kind == kind; }));
}

// Both conditions must hold for the same line: the name exactly, the words anywhere in its
// meaning.
bool Explains(const RenderResult& result, const std::string& name, const std::string& words) {
  return std::any_of(result.explain.begin(), result.explain.end(), [&](const ExplainLine& line) {
    return line.name == name && line.meaning.find(words) != std::string::npos;
  });
}

// ---- the print buffer, dot for dot ------------------------------------------

struct ScaleCase {
  // The name also becomes the suffix of the test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  int width, height, wide, tall, align;
  Form form = Form::kShort;
  bool columns = false;
};

// GoogleTest prints parameters through this operator, so a failure shows the case's name.
std::ostream& operator<<(std::ostream& out, const ScaleCase& c) { return out << c.name; }

class StoredGraphics : public ::testing::TestWithParam<ScaleCase> {};

// Text before and after, so the picture must also sit on the right row and
// move the paper by its height.
TEST_P(StoredGraphics, PrintLikeTheSameRasterImage) {
  const ScaleCase& c = GetParam();
  // Padding is inked here but blank in `expected`. At a width of 101 a printer that drew the three
  // padding dots would therefore differ from GS v 0; at widths divisible by 8 there are none.
  const Bytes graphics = Join({Store(c.form, c.columns, c.width, c.height, c.wide, c.tall, true), PrintBuffer()});
  const Bytes expected = RasterV0(c.width, c.height, c.wide, c.tall);
  // Alignment goes back to left after the picture, so "after" lies in the same place in every
  // case.
  const auto around = [&c](const Bytes& picture) {
    return Join({Text("top\n"), Align(c.align), picture, Align(0), Text("after\n")});
  };
  const RenderResult got = Render(around(graphics));
  const RenderResult want = Render(around(expected));
  ASSERT_EQ(want.pages.size(), 1u);
  // The message is evaluated only when the check fails, so events[0] is not touched while the list
  // is empty.
  EXPECT_TRUE(got.events.empty()) << got.events[0].detail;
  EXPECT_EQ(PagesOf(got.pages), PagesOf(want.pages));
  // Not a blank page matched by a blank page: the picture is there.
  const test::Ink ink = test::InkIn(want.pages[0], 0, 30, 576, 30 + c.height * c.tall);
  // Half of what the pattern is expected to ink at normal size. For 96 × 40 that is 480 dots
  // against about 960. The search starts at row 30, below the line "top".
  EXPECT_GT(ink.count, c.width * c.height / 8);
  // And in pieces of any size.
  EXPECT_EQ(PagesOf(RenderInPieces(around(graphics), 5).pages), PagesOf(want.pages));
}

// The widest case has 640 dots for a page 576 wide, so it also checks that the excess is treated
// as GS v 0 treats it.
INSTANTIATE_TEST_SUITE_P(
    Graphics, StoredGraphics,
    ::testing::Values(ScaleCase{"normal_left", 96, 40, 1, 1, 0}, ScaleCase{"wide_left", 96, 40, 2, 1, 0},
                      ScaleCase{"tall_left", 96, 40, 1, 2, 0}, ScaleCase{"both_left", 96, 40, 2, 2, 0},
                      ScaleCase{"normal_centre", 96, 40, 1, 1, 1}, ScaleCase{"wide_centre", 96, 40, 2, 1, 1},
                      ScaleCase{"tall_right", 96, 40, 1, 2, 2}, ScaleCase{"both_right", 96, 40, 2, 2, 2},
                      ScaleCase{"odd_width_padding_not_printed", 101, 33, 1, 1, 0},
                      ScaleCase{"odd_width_doubled", 101, 33, 2, 2, 0},
                      ScaleCase{"long_form", 96, 40, 2, 1, 1, Form::kLong},
                      ScaleCase{"columns", 96, 37, 1, 1, 1, Form::kShort, true},
                      ScaleCase{"columns_doubled_long_form", 96, 37, 2, 2, 2, Form::kLong, true},
                      ScaleCase{"wider_than_the_paper", 640, 20, 1, 1, 0}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Graphics, PrintBufferIsEmptiedByPrintingAndByInitialise) {
  // One store, two prints: if printing left the buffer filled, the page would be 32 dots long
  // instead of 16.
  const Bytes once = Join({Store(Form::kShort, false, 64, 16, 1, 1), PrintBuffer(), PrintBuffer()});
  const RenderResult result = Render(once);
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].Length(), 16);
  // ESC @ stands between storing and printing. Only the 30-dot text line may remain; a surviving
  // picture would add its 16 rows.
  const RenderResult reset = Render(Join({Store(Form::kShort, false, 64, 16, 1, 1), {escpos::kEsc, escpos::esc::kInitialize}, PrintBuffer(), Text("x\n")}));
  ASSERT_EQ(reset.pages.size(), 1u);
  EXPECT_EQ(reset.pages[0].Length(), 30);
}

// ---- NV graphics ----------------------------------------------------------------

TEST(NvGraphics, DefinePrintByKeyDeleteAndMissing) {
  // Both keys hold the same picture, one sent as rows and one as columns, so one raster image
  // serves as reference for both. The height of 30 leaves two unused dots in each column's last
  // byte.
  const Bytes define = Join({DefineNv(false, "A1", 88, 30), DefineNv(true, "B2", 88, 30, Form::kLong)});
  // Initialising the printer keeps NV graphics.
  const Bytes prints = Join({{escpos::kEsc, escpos::esc::kInitialize}, Align(1), PrintNv("A1", 2, 1), PrintNv("B2", 1, 2)});
  const RenderResult got = Render(Join({define, prints}));
  const RenderResult want = Render(Join({Align(1), RasterV0(88, 30, 2, 1), RasterV0(88, 30, 1, 2)}));
  ASSERT_EQ(want.pages.size(), 1u);
  EXPECT_EQ(CountOf(got, PrinterEvent::Kind::kMalformed), 0u);
  EXPECT_EQ(PagesOf(got.pages), PagesOf(want.pages));

  // Exactly one report is expected: A1 is gone, while B2 must still print.
  const RenderResult deleted = Render(Join({define, DeleteNv("A1"), PrintNv("A1", 1, 1), PrintNv("B2", 1, 1)}));
  ASSERT_EQ(CountOf(deleted, PrinterEvent::Kind::kMalformed), 1u);
  // The ASSERT above ensures that a match exists, so `missing` can be dereferenced.
  const auto missing = std::find_if(deleted.events.begin(), deleted.events.end(),
                                    [](const PrinterEvent& e) { return e.kind == PrinterEvent::Kind::kMalformed; });
  EXPECT_NE(missing->detail.find("no NV graphics \"A1\""), std::string::npos) << missing->detail;
  ASSERT_EQ(deleted.pages.size(), 1u);
  EXPECT_EQ(PagesOf(deleted.pages), PagesOf(Render(RasterV0(88, 30, 1, 1)).pages));

  const Bytes deleteAll = Graphics(Form::kShort, {gs::kGraphicsM, gs::kGraphicsDeleteAll, 'C', 'L', 'R'});
  const RenderResult none = Render(Join({define, deleteAll, PrintNv("A1", 1, 1), PrintNv("B2", 1, 1)}));
  // Each print of a missing key gives its own report and no paper.
  EXPECT_EQ(CountOf(none, PrinterEvent::Kind::kMalformed), 2u);
  EXPECT_TRUE(none.pages.empty());
}

TEST(NvGraphics, DefinitionBeyondTheMemoryIsRefused) {
  // 2040 × 1040 dots take 265,200 bytes: more than the 256 KiB there are.
  const Bytes tooBig = DefineNv(false, "ZZ", 2040, 1040, Form::kLong);
  // The definition is refused, so the print that follows finds no key: two reports in all, the
  // refusal first.
  const RenderResult result = Render(Join({tooBig, PrintNv("ZZ", 1, 1), Text("after\n")}));
  ASSERT_EQ(CountOf(result, PrinterEvent::Kind::kMalformed), 2u);
  EXPECT_NE(result.events[0].detail.find("memory full"), std::string::npos) << result.events[0].detail;
  ASSERT_EQ(result.pages.size(), 1u);
  // The refused data must still be consumed to its declared end; otherwise picture bytes would
  // print as text around "after".
  EXPECT_EQ(PagesOf(result.pages), PagesOf(Render(Text("after\n")).pages));
}

Bytes Ask(std::uint8_t fn) { return Graphics(Form::kShort, {gs::kGraphicsM, fn}); }
Bytes AskKeyList() { return Graphics(Form::kShort, {gs::kGraphicsM, gs::kGraphicsKeyList, 'K', 'C'}); }

// Two header bytes, the data as text, then a zero. The six digits of "262144" therefore make 9
// bytes, the count the test reads.
Bytes Reply(std::uint8_t id, const std::string& data) {
  return Join({{escpos::reply::kGraphicsHeader, id}, Text(data), {0x00}});
}

// The emulator keeps its interpreter, so graphics defined in one job are
// there for the next, and the requests are answered as the printer does.
TEST(NvGraphics, EmulatorAnswersTheMemoryAndKeyListRequests) {
  test::ServedEmulator served(EmulatorConfig{}, test::ServedEmulator::Line::kTcp);
  {
    test::Peer job = test::Peer::Connect(served.Address());
    ASSERT_TRUE(job.Open());
    ASSERT_TRUE(job.Send(Ask(gs::kGraphicsCapacity)));
    EXPECT_EQ(job.Read(9), Reply(escpos::reply::kGraphicsCapacityId, "262144"));
    // B2 is defined before A1, yet the list must come back as A1B2: the order is by key, not by
    // time of definition.
    ASSERT_TRUE(job.Send(Join({DefineNv(false, "B2", 16, 8), DefineNv(false, "A1", 16, 8), AskKeyList()})));
    EXPECT_EQ(job.Read(8), Join({{0x37, 0x72, 0x40}, Text("A1B2"), {0x00}}));
    // The ACK answers the key list block and closes that exchange before the next request goes
    // out.
    ASSERT_TRUE(job.Send(Join({{escpos::kAck}, Ask(gs::kGraphicsRemaining)})));
    // Each takes its 16 data bytes and 24 of its own.
    EXPECT_EQ(job.Read(9), Reply(escpos::reply::kGraphicsRemainingId, std::to_string(262144 - 2 * 40)));
  }
  // The first connection went out of scope with its block, so whatever is found here was kept by
  // the emulator and not by the connection.
  test::Peer next = test::Peer::Connect(served.Address());
  ASSERT_TRUE(next.Open());
  ASSERT_TRUE(next.Send(Join({DeleteNv("B2"), AskKeyList()})));
  EXPECT_EQ(next.Read(6), Join({{0x37, 0x72, 0x40}, Text("A1"), {0x00}}));
}

// NV memory outlives the power: the picture defined before prints after.
TEST(NvGraphics, KeptWhenThePrinterIsSwitchedOffAndOn) {
  // Declared before the emulator that writes into it, so it is destroyed after it.
  pelcor::test::TempWorkDir dir;
  EmulatorConfig config;
  config.pagesDir = dir.Path();
  Emulator printer(config);
  const Bytes define = DefineNv(false, "P1", 64, 12);
  printer.Receive(define.data(), define.size());
  printer.PowerCycle();
  // The cut finishes the page, which PagesWritten then counts.
  const Bytes print = Join({PrintNv("P1", 1, 1), {escpos::kGs, gs::kCut, gs::kCutPartialAfterFeed, 0}});
  printer.Receive(print.data(), print.size());
  // A picture lost with the power would show up here, because printing a missing key is reported
  // as malformed.
  for (const PrinterEvent& event : printer.Events()) EXPECT_NE(event.kind, PrinterEvent::Kind::kMalformed) << event.detail;
  EXPECT_EQ(printer.PagesWritten().size(), 1u);
}

// More than 40 keys go in blocks, each answered by the host.
TEST(NvGraphics, KeyListComesInBlocksOfFortyAsTheHostAnswers) {
  Bytes define;
  std::string keys;
  for (int i = 0; i < 41; ++i) {
    // Runs from A0 to A9, then B0 and so on up to E0 for i = 40. The array has no terminating
    // zero, so the string below must be built with its length.
    const char key[2] = {static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10)};
    define = Join({define, DefineNv(false, key, 8, 1)});
    keys += std::string(key, 2);
  }
  test::ServedEmulator served(EmulatorConfig{}, test::ServedEmulator::Line::kTcp);
  test::Peer host = test::Peer::Connect(served.Address());
  ASSERT_TRUE(host.Open());
  ASSERT_TRUE(host.Send(Join({define, AskKeyList()})));
  // 40 keys of two characters fill 80 bytes. The third byte is 0x41 while more blocks follow and
  // 0x40 in the last one.
  const Bytes first = Join({{0x37, 0x72, 0x41}, Text(keys.substr(0, 80)), {0x00}});
  EXPECT_EQ(host.Read(first.size()), first);
  // NAK asks for the same block again; the position moves on only with ACK.
  ASSERT_TRUE(host.Send({escpos::kNak}));
  EXPECT_EQ(host.Read(first.size()), first);
  ASSERT_TRUE(host.Send({escpos::kAck}));
  // The 41st key, E0, is alone in the last block: 3 + 2 + 1 = 6 bytes.
  EXPECT_EQ(host.Read(6), Join({{0x37, 0x72, 0x40}, Text(keys.substr(80)), {0x00}}));
  // The exchange over, an ACK is nothing and text prints again.
  ASSERT_TRUE(host.Send(Join({{escpos::kAck}, Text("x\n")})));
  // No answer may come, so the read is given a short limit and must return empty.
  EXPECT_TRUE(host.Read(1, std::chrono::milliseconds(200)).empty());
}

// ---- lengths that lie, and commands the printer does not draw --------------

struct LyingCase {
  const char* name;
  Bytes command;  // its declared length ends where the next command starts
};

std::ostream& operator<<(std::ostream& out, const LyingCase& c) { return out << c.name; }

// A body cut to `keep` bytes (or grown by `extra`) under a length that says so.
Bytes Relengthed(Form form, Bytes body, std::size_t keep, std::size_t extra = 0) {
  // The min keeps resize from growing the body with zeros. A `keep` of 1000 therefore means the
  // whole body in the cases below.
  body.resize(std::min(body.size(), keep));
  // 0x41 is the letter A, so extra bytes that are not skipped would appear as text.
  body.insert(body.end(), extra, 0x41);
  // The length is computed after the change. It matches the bytes sent, and only the size given
  // inside the body disagrees with it.
  return Graphics(form, body);
}

// Filled with the letter A for the same reason as in Relengthed. A 64 × 20 picture gives 10 + 160
// = 170 bytes; a width of 0 gives the ten parameter bytes alone.
Bytes StoreBody(int width, int height) {
  return Join({{gs::kGraphicsM, gs::kGraphicsStoreRaster, gs::kGraphicsMonochrome, 1, 1, gs::kGraphicsColour1},
               Size(width, height), Bytes(static_cast<std::size_t>((width + 7) / 8 * height), 0x41)});
}

// What follows GS ( L pL pH.
Bytes BodyOf(const Bytes& command) { return Bytes(command.begin() + 5, command.end()); }

class LyingGraphics : public ::testing::TestWithParam<LyingCase> {};

// Reported, nothing stored, and what follows the declared length prints as
// if the command were not there.
TEST_P(LyingGraphics, IsReportedAndSkippedByItsLength) {
  const LyingCase& c = GetParam();
  // PrintBuffer stands between the two lines, so a picture stored in spite of the error would
  // print there and push Y down.
  const Bytes after = Join({Text("Z\n"), PrintBuffer(), Text("Y\n")});
  const RenderResult result = Render(Join({c.command, after}));
  ASSERT_GE(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].kind, PrinterEvent::Kind::kMalformed) << result.events[0].detail;
  // The offset is that of the command's first byte, not of the place where the mismatch was
  // noticed.
  EXPECT_EQ(result.events[0].offset, 0u);
  EXPECT_EQ(PagesOf(result.pages), PagesOf(Render(Text("Z\nY\n")).pages));
  // With pieces of 3 bytes the command is split between calls to Feed, so the skipping has to
  // carry over from one call to the next.
  EXPECT_EQ(PagesOf(RenderInPieces(Join({c.command, after}), 3).pages), PagesOf(result.pages));
}

// The cuts fall at different depths. Of the 170-byte body, 60 or 150 bytes end inside the data,
// while 7 end inside the size. The NV definition has 171 bytes and is cut to 100. The print
// request is complete at 6 bytes and gets 4 too many.
INSTANTIATE_TEST_SUITE_P(
    Graphics, LyingGraphics,
    ::testing::Values(LyingCase{"too_short_for_its_size", Relengthed(Form::kShort, StoreBody(64, 20), 60)},
                      LyingCase{"too_long_for_its_size", Relengthed(Form::kShort, StoreBody(64, 20), 1000, 7)},
                      LyingCase{"long_form_too_short", Relengthed(Form::kLong, StoreBody(64, 20), 150)},
                      LyingCase{"long_form_too_long", Relengthed(Form::kLong, StoreBody(64, 20), 1000, 300)},
                      LyingCase{"parameters_cut_off", Relengthed(Form::kShort, StoreBody(64, 20), 7)},
                      LyingCase{"zero_width", Relengthed(Form::kLong, StoreBody(0, 20), 1000, 40)},
                      LyingCase{"scale_three", Graphics(Form::kShort, Join({{gs::kGraphicsM, gs::kGraphicsStoreRaster, gs::kGraphicsMonochrome, 3, 1, gs::kGraphicsColour1}, Size(8, 2), {0x41, 0x41}}))},
                      LyingCase{"nv_define_too_short", Relengthed(Form::kShort, BodyOf(DefineNv(false, "K1", 64, 20)), 100)},
                      LyingCase{"print_key_with_extra_bytes", Relengthed(Form::kShort, {gs::kGraphicsM, gs::kGraphicsPrintKey, 'K', '1', 1, 1}, 6, 4)}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// `explainName` is the command's name as the explanation must give it; the number of bytes skipped
// is taken from `command` itself.
struct SkippedCase {
  const char* name;
  Bytes command;
  const char* explainName;
};

std::ostream& operator<<(std::ostream& out, const SkippedCase& c) { return out << c.name; }

class SkippedFunction : public ::testing::TestWithParam<SkippedCase> {};

// Parameters full of printable bytes: a wrong length would print them.
TEST_P(SkippedFunction, LeavesNoStrayText) {
  const SkippedCase& c = GetParam();
  const Bytes text = Text("Hello\n");
  const Bytes stream = Join({c.command, text});
  // The whole stream at once, then byte by byte so that even prefix and length are split, then in
  // fours. The elements must all be std::size_t for the list's type to be deduced.
  for (std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{4}}) {
    const RenderResult result = RenderInPieces(stream, piece);
    EXPECT_EQ(PagesOf(result.pages), PagesOf(Render(text).pages)) << "pieces of " << piece;
    EXPECT_EQ(CountOf(result, PrinterEvent::Kind::kUnknown), 0u);
    // The count covers the whole command with its prefix and length bytes: 7 for the FS ( A case,
    // whose body is only 2.
    EXPECT_TRUE(Explains(result, c.explainName, std::to_string(c.command.size()) + " bytes skipped"))
        << (result.explain.empty() ? "" : result.explain[0].name + ": " + result.explain[0].meaning);
  }
}

// `head` is the prefix without the length, which is worked out from the body. GS 8 needs four
// length bytes, the "(" families two.
Bytes Prefixed(std::initializer_list<std::uint8_t> head, int lengthBytes, const std::string& body) {
  return Join({Bytes(head), Le(body.size(), lengthBytes), Text(body)});
}

// The body of 300 letters needs both length bytes, 0x2C 0x01, so reading only the low one would
// leave text behind. The empty body checks that a length of zero ends the command at once.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, SkippedFunction,
    ::testing::Values(
        SkippedCase{"fs_paren_a", {0x1C, 0x28, 0x41, 0x02, 0x00, 0x30, 0x00}, "FS ( A"},
        SkippedCase{"fs_paren_c_encoding", Prefixed({0x1C, 0x28, 0x43}, 2, "0AB"), "FS ( C"},
        SkippedCase{"fs_paren_e", Prefixed({0x1C, 0x28, 0x45}, 2, "<HELLO WORLD>"), "FS ( E"},
        SkippedCase{"esc_paren_a_beeper", Prefixed({0x1B, 0x28, 0x41}, 2, "abcd"), "ESC ( A"},
        SkippedCase{"esc_paren_y", Prefixed({0x1B, 0x28, 0x59}, 2, "01"), "ESC ( Y"},
        SkippedCase{"gs_paren_h", Prefixed({0x1D, 0x28, 0x48}, 2, "00TEXT"), "GS ( H"},
        SkippedCase{"gs_paren_long_body", Prefixed({0x1D, 0x28, 0x7A}, 2, std::string(300, 'Q')), "GS ( z"},
        SkippedCase{"gs_paren_l_download_graphics", Prefixed({0x1D, 0x28, 0x4C}, 2, "0PDOWNLOAD"), "GS ( L"},
        SkippedCase{"gs_8_other_letter", Prefixed({0x1D, 0x38, 0x51}, 4, "PQRSTUV"), "GS 8 Q"},
        SkippedCase{"gs_8_l_unknown_function", Prefixed({0x1D, 0x38, 0x4C}, 4, "0SXYZ"), "GS 8 L"},
        SkippedCase{"esc_paren_empty", {0x1B, 0x28, 0x42, 0x00, 0x00}, "ESC ( B"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A body that runs past the end is reported when the stream ends, with
// what is missing; a length of gigabytes is passed over as it arrives.
TEST(SkippedFunction, LengthPastTheEndIsTruncated) {
  // The length says 16 and two bytes arrive, so 14 are missing. "A\n" takes offsets 0 and 1, which
  // puts the command at 2.
  const RenderResult cut = Render(Join({Text("A\n"), {0x1C, 0x28, 0x41, 0x10, 0x00, 0x30, 0x31}}));
  ASSERT_EQ(CountOf(cut, PrinterEvent::Kind::kTruncated), 1u);
  EXPECT_EQ(cut.events.back().offset, 2u);
  EXPECT_NE(cut.events.back().detail.find("FS ( A: stream ends 14 bytes"), std::string::npos) << cut.events.back().detail;

  std::vector<PrinterEvent> events;
  Interpreter interpreter;
  interpreter.OnEvent([&](const PrinterEvent& e) { events.push_back(e); });
  // The declared length is the largest four bytes can hold, and the last two bytes here already
  // belong to the body.
  interpreter.Feed({0x1D, 0x38, 0x4C, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x70});
  const Bytes chunk(1 << 20, 0x41);
  // 8 MiB of the letter A arrive as body, leaving 4286578685 bytes missing. That number must
  // appear in the report, so every received byte has to be counted.
  for (int i = 0; i < 8; ++i) interpreter.Feed(chunk);
  interpreter.Finish();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, PrinterEvent::Kind::kTruncated);
  // 2^32 - 1 declared, 2 + 8 MiB of it received.
  EXPECT_NE(events.back().detail.find(std::to_string(0xFFFFFFFFull - 2 - 8 * (1 << 20))), std::string::npos)
      << events.back().detail;
}

TEST(Graphics, DataCutShortIsTruncatedAndNotPrinted) {
  const Bytes store = Store(Form::kLong, false, 64, 40, 1, 1);
  // The cut comes after the length was written, unlike in Relengthed: the header still promises
  // 330 bytes and only 230 arrive.
  const Bytes cut(store.begin(), store.end() - 100);
  const RenderResult result = Render(Join({cut}));
  ASSERT_EQ(CountOf(result, PrinterEvent::Kind::kTruncated), 1u);
  EXPECT_NE(result.events[0].detail.find("GS 8 L: stream ends 100 bytes"), std::string::npos) << result.events[0].detail;
  EXPECT_TRUE(result.pages.empty());
}

}  // namespace
}  // namespace vprinter
