// What the dialog's buttons send, captured through the library and
// rendered: the codes scan back to their data, Chinese text has ink in every
// two-byte cell, and each page is as long as its feeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "actions/label_print.h"
#include "actions/printer_settings.h"
#include "actions/sample_page.h"
#include "render_helpers.h"
#include "support/capture_link.h"
#include "virtual_printer/png_output.h"
#include "zbar_reader.h"

namespace vprinter {
namespace {

namespace fs = std::filesystem;
namespace actions = zqravelo::actions;

bool Contains(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

// Stops at the first unknown, malformed or truncated command and reports its offset in the stream;
// other events, such as cuts, are accepted. The returned bool lets the caller's EXPECT_TRUE mark
// the calling test line too.
bool NoProblems(const RenderResult& result) {
  for (const PrinterEvent& event : result.events) {
    if (event.kind == PrinterEvent::Kind::kUnknown || event.kind == PrinterEvent::Kind::kMalformed ||
        event.kind == PrinterEvent::Kind::kTruncated) {
      ADD_FAILURE() << event.offset << ": " << event.detail;
      return false;
    }
  }
  return true;
}

// The GBK characters of the sample page's texts, in the order it prints them.
std::size_t GbkCharacterCount() {
  namespace t = actions::sample_text;
  std::size_t count = 0;
  for (std::string_view line :
       {t::kLeft, t::kCentre, t::kRight, t::kUnderline, t::kEmphasis, t::kDoubleWidth, t::kDoubleHeight,
        t::kDoubleBoth, t::kSize2, t::kSize3, t::kBarcodeTitle, t::kPdf417Title, t::kQrTitle}) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      // A GBK character is a lead byte from 0x81 up and a second byte, which may itself be below
      // 0x80 or above 0x81. The inner ++i steps over that second byte, so D6 D0 counts once and
      // not twice. The list above must hold every Chinese text the sample page prints, or
      // EveryTwoByteCellHasInk fails on the total.
      if (static_cast<unsigned char>(line[i]) >= 0x81) {
        ++count;
        ++i;
      }
    }
  }
  return count;
}

class SamplePage : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the page is captured and rendered anew each
  // time. The link must be open before printing starts, and a failed ASSERT here keeps the test
  // body from running on empty results.
  void SetUp() override {
    pelcor::test::ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    actions::PrintSamplePage();
    bytes_ = link.Captured();
    ASSERT_FALSE(bytes_.empty());
    result_ = test::RenderCells(bytes_);
  }
  pelcor::test::TempWorkDir folder_;
  test::Bytes bytes_;
  RenderResult result_;
};

TEST_F(SamplePage, RendersAsOnePageEndingInItsCut) {
  EXPECT_TRUE(NoProblems(result_));
  ASSERT_EQ(result_.pages.size(), 1u);
  ASSERT_FALSE(result_.events.empty());
  EXPECT_EQ(result_.events.back().kind, PrinterEvent::Kind::kCut);
  EXPECT_EQ(result_.events.back().detail, "partial");
  // The cut follows the QR code straight away: the paper ends where its ink does.
  EXPECT_EQ(result_.pages[0].Length(), test::InkOf(result_.pages[0]).bottom);
}

TEST_F(SamplePage, Code128AndQrScanToTheirData) {
  if (!test::ZbarInstalled()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  ASSERT_EQ(result_.pages.size(), 1u);
  const fs::path picture = folder_.Path() / "sample.png";
  WritePng(result_.pages[0], picture.string(), 24);
  const std::vector<std::string> symbols = test::ScanWithZbar(picture);
  EXPECT_TRUE(Contains(symbols, "CODE-128:1234567890abcd")) << ::testing::PrintToString(symbols);
  EXPECT_TRUE(Contains(symbols, "QR-Code:1234567890abcd")) << ::testing::PrintToString(symbols);
}

TEST_F(SamplePage, EveryTwoByteCellHasInk) {
  std::size_t twoByte = 0;
  ASSERT_EQ(result_.pages.size(), 1u);
  for (const PlacedCell& cell : result_.cells) {
    if (!cell.twoByte) continue;
    ++twoByte;
    EXPECT_GT(test::InkIn(result_.pages[0], cell.x, cell.y, cell.x + cell.width, cell.y + cell.height).count,
              20)
        << "U+" << std::hex << static_cast<unsigned>(cell.character) << " at " << std::dec << cell.x << ","
        << cell.y;
    // U+FFFD stands for a character that could not be decoded; its cell could still have ink, so
    // the dot count alone would not reveal it.
    EXPECT_NE(cell.character, U'\uFFFD');
  }
  // The loop sees only cells that were placed; comparing totals also catches characters that were
  // dropped or wrongly paired.
  EXPECT_EQ(twoByte, GbkCharacterCount());
}

TEST_F(SamplePage, JustifiedLinesSitLeftCentreAndRight) {
  // 居左, 居中, 居右: the three lines after the chart, two 24-dot cells each.
  std::vector<PlacedCell> firstCells;
  for (const PlacedCell& cell : result_.cells) {
    if (cell.twoByte && (cell.character == U'\u5C45')) firstCells.push_back(cell);  // 居
  }
  // The character opens each of the three lines and must occur nowhere else on the page. A line is
  // 48 dots wide, so the starts are 0, 264 and 528.
  ASSERT_EQ(firstCells.size(), 3u);
  EXPECT_EQ(firstCells[0].x, 0);
  EXPECT_EQ(firstCells[1].x, (576 - 48) / 2);
  EXPECT_EQ(firstCells[2].x, 576 - 48);
}

TEST(CodePageTest, EveryByteValueGoesThroughWithoutStoppingTheRest) {
  pelcor::test::ProcessLinkCapture link;
  ASSERT_TRUE(link.Opened());
  actions::SendCodePageCommand(16);
  actions::SendCodePageTest();
  ZqPrintstr("end\n");
  const RenderResult result = test::RenderCells(link.Captured());
  ASSERT_EQ(result.pages.size(), 1u);
  // 0x20..0xFF print one cell each (0x7F included); the control bytes below
  // 0x20 do their own thing. "end" comes last, on a line of its own.
  std::size_t printed = 0;
  // A two-byte cell weighs 100 so that high bytes joined into a Chinese character cannot go
  // unnoticed: the expected sum is 224 + 3 = 227, while a single joined pair would make it 222 + 3
  // + 100 = 325.
  for (const PlacedCell& cell : result.cells) printed += cell.twoByte ? 100 : 1;
  EXPECT_EQ(printed, 0xE0u + 3);
  ASSERT_GE(result.cells.size(), 3u);
  EXPECT_EQ(result.cells.back().character, U'd');
  // The third cell from the end is the "e" of "end", which must start its line.
  EXPECT_EQ(result.cells[result.cells.size() - 3].x, 0);
}

struct LabelCase {
  actions::LabelSize size;
  const char* file;
  int width;
  int height;
  const char* eanPrefix;
};

TEST(LabelPrint, LabelsAreRightJustifiedPagesOfTheirPictureThatScan) {
  const fs::path pictures = LABEL_PICTURE_DIR;
  for (const LabelCase& c :
       {LabelCase{actions::LabelSize::k60x40, "60-40.jpg", 480, 320, "EAN-13:690123456789"},
        LabelCase{actions::LabelSize::k40x30, "40-30.jpg", 320, 240, "EAN-13:690765432101"}}) {
    pelcor::test::ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    // The same label is printed twice to show that each one ends its own page and leaves nothing
    // behind for the next.
    actions::PrintLabel((pictures / c.file).c_str());
    actions::PrintLabel((pictures / c.file).c_str());
    const RenderResult result = Render(link.Captured());
    EXPECT_TRUE(NoProblems(result));
    ASSERT_EQ(result.pages.size(), 2u) << c.file;  // one label per GS FF
    for (const Page& page : result.pages) {
      EXPECT_EQ(page.Length(), c.height) << c.file;
      const test::Ink ink = test::InkOf(page);
      // A picture set against the right edge starts at 576 minus its width: column 96 for the
      // 480-dot label, 256 for the 320-dot one.
      EXPECT_GE(ink.left, 576 - c.width) << c.file;
      EXPECT_GT(ink.count, 0);
    }
    // Only the scan depends on zbarimg; lengths and positions are still checked for both sizes
    // without it.
    if (!test::ZbarInstalled()) continue;
    const fs::path png = link.Folder().Path() / "label.png";
    WritePng(result.pages[0], png.string(), 24);
    const std::vector<std::string> symbols = test::ScanWithZbar(png);
    ASSERT_EQ(symbols.size(), 1u) << c.file;
    // rfind with position 0 tests for a prefix. The table holds 12 digits, and the thirteenth, the
    // EAN-13 check digit, is left out of the comparison.
    EXPECT_EQ(symbols[0].rfind(c.eanPrefix, 0), 0u) << symbols[0];
  }
}

TEST(SettingsAndRequests, LeaveNoInkAndAreRecorded) {
  pelcor::test::ProcessLinkCapture link;
  ASSERT_TRUE(link.Opened());
  using actions::PrinterSetting;
  actions::WriteBlock(actions::CommandSettingBytes(PrinterSetting::kBaudRate, 6));
  actions::WriteBlock(actions::CommandSettingBytes(PrinterSetting::kBig5On, 0));
  actions::WriteBlock(actions::CommandSettingBytes(PrinterSetting::kCutAfterReloadOff, 0));
  actions::WriteBlock(actions::DipWriteRequest(1, 0x42));
  for (auto command : {actions::FixedCommand::kOpenCashDrawer, actions::FixedCommand::kOpenDoor,
                       actions::FixedCommand::kRestart, actions::FixedCommand::kFactoryReset,
                       actions::FixedCommand::kSelfTest, actions::FixedCommand::kFeed}) {
    actions::SendFixedCommand(command);
  }
  const RenderResult result = Render(link.Captured());
  EXPECT_TRUE(NoProblems(result));
  ASSERT_EQ(result.pages.size(), 1u);  // the feed of 100 dots
  EXPECT_EQ(result.pages[0].Length(), 100);
  EXPECT_FALSE(result.pages[0].HasInk());
  std::vector<std::string> details;
  for (const PrinterEvent& event : result.events) details.push_back(event.detail);
  // Events must come in the order the commands were sent. Ten sends give ten events, but not one
  // for one: the Big5 setting is recorded as two ESC N writes, while the final feed leaves no
  // event and shows only as the 100-dot page. The self-test is likewise recorded without being
  // drawn, which is why the page has no ink.
  const std::vector<std::string> expected = {"GS ( E serial speed 115200",
                                             "ESC N setting 08 = 01",
                                             "ESC N setting 09 = 01",
                                             "ESC FD cut after reload off",
                                             "bank 1 = 0x42",
                                             "pulse on pin 2: on 448 ms, off 480 ms",
                                             "real-time command DLE DC4 3",
                                             "restart",
                                             "ESC FD factory reset",
                                             "test print"};
  EXPECT_EQ(details, expected);
}

}  // namespace
}  // namespace vprinter
