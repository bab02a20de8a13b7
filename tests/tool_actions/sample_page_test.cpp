/*
 * Checks the sample page from its parts up to the whole. The Chinese lines are compared with a GBK
 * conversion of readable text, the chart is split and compared line by line, and the barcode
 * blocks are checked at fixed offsets. ExpectedSamplePage then joins these parts with the
 * formatting commands, and the result must equal what PrintSamplePage puts on a capture link. The
 * code page test block is checked the same way, first alone and then as sent.
 */
#include "actions/sample_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_bytes.h"
#include "support/capture_link.h"
#include "support/gbk.h"

namespace zqravelo::actions {
namespace {

using test::Append;
using pelcor::test::ProcessLinkCapture;
using test::Hex;
using test::ToBytes;

struct GbkLine {
  // The raw bytes meant for the printer; the other field is the same line in UTF-8, readable in an
  // editor.
  std::string_view printerText;
  const char* utf8;
};

TEST(SamplePageText, EveryChineseLineIsTheGbkOfItsText) {
  const GbkLine lines[] = {
      {sample_text::kLeft, "居左\r\n"},
      {sample_text::kCentre, "居中\r\n"},
      {sample_text::kRight, "居右\r\n"},
      {sample_text::kUnderline, "下划线123abc\r\n"},
      {sample_text::kEmphasis, "加粗打印123abc\r\n"},
      {sample_text::kDoubleWidth, "倍宽打印123abc\r\n"},
      {sample_text::kDoubleHeight, "倍高打印123abc\r\n"},
      {sample_text::kDoubleBoth, "倍宽倍高打印123abc\r\n"},
      {sample_text::kSize2, "2倍宽高打印123abc\r\n"},
      {sample_text::kSize3, "3倍宽高打印123abc\r\n"},
      {sample_text::kBarcodeTitle, "下方是一维码code128:\r\n"},
      {sample_text::kPdf417Title, "下方是PDF417:\r\n"},
      {sample_text::kQrTitle, "下方是QR码:\r\n"},
  };
  for (const GbkLine& line : lines) {
    EXPECT_EQ(std::string(line.printerText), pelcor::test::Utf8ToGbk(line.utf8)) << line.utf8;
  }
  // Checked against literal bytes, so one line is confirmed without relying on the converter.
  EXPECT_EQ(ToBytes(sample_text::kLeft), Hex({0xBE, 0xD3, 0xD7, 0xF3, 0x0D, 0x0A}));
}

TEST(SamplePageText, ChartIsEightLinesOf279BytesWithItsRepeatedLetters) {
  const std::string_view chart = SampleChart();
  // The sum is 48 dashes, six lines of 31 characters, one of 29 and eight line ends of 2: 48 + 186
  // + 29 + 16 = 279.
  ASSERT_EQ(chart.size(), 279u);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < chart.size()) {
    const std::size_t end = chart.find("\r\n", start);
    // Must stop the test: npos + 2 would wrap round to 1 and the loop would start over without
    // end.
    ASSERT_NE(end, std::string_view::npos) << "every line ends in CR LF";
    lines.emplace_back(chart.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], std::string(48, '-'));
  EXPECT_EQ(lines[1], "0 1 2 3 4 5 6 7 8 9 A B C D E F");
  EXPECT_EQ(lines[2], "  ! \" # $ % & ' ( ) * + , - . /");
  EXPECT_EQ(lines[3], "0 1 2 3 4 5 6 7 8 9 : ; < = > ?");
  EXPECT_EQ(lines[4], "@ A B C D E F G H I J K L M N O");
  EXPECT_EQ(lines[5], "P Q R S T U V W X X Z [ \\ ] ^ _");
  EXPECT_EQ(lines[6], "` a b c d e f g h h j k l m n o");
  EXPECT_EQ(lines[7], "p q r s t u v w x y z { | } ~");
}

TEST(SamplePageCodes, BlocksHaveTheirLengthsAndData) {
  // The sizes are asserted first because the checks below step through the blocks with iterators
  // that would otherwise leave them.
  ASSERT_EQ(Code128Block().size(), 32u);
  ASSERT_EQ(Pdf417Block().size(), 63u);
  ASSERT_EQ(QrBlock().size(), 46u);
  // CODE128 announces 16 data bytes: code set B, then the digits.
  EXPECT_EQ(Hex({0x1D, 0x6B, 0x49, 0x10}), Bytes(Code128Block().begin() + 12, Code128Block().begin() + 16));
  // 12 bytes of setup, 4 of command and 16 of data make up the 32; the data is the two characters
  // {B and 14 more.
  EXPECT_EQ(std::string(Code128Block().begin() + 16, Code128Block().end()), "{B1234567890abcd");
  // The PDF417 and QR stores: pL = 3 + 14 data bytes.
  EXPECT_EQ(Hex({0x1D, 0x28, 0x6B, 0x11, 0x00, 0x30, 0x50, 0x30}),
            Bytes(Pdf417Block().begin() + 33, Pdf417Block().begin() + 41));
  // The print function 0x51 comes last because it prints what the store function 0x50 has put in
  // memory. The lengths add up: 33 + 8 + 14 + 8 = 63 here and 16 + 8 + 14 + 8 = 46 for the QR
  // block.
  EXPECT_EQ(Hex({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30}), Bytes(Pdf417Block().end() - 8, Pdf417Block().end()));
  EXPECT_EQ(Hex({0x1D, 0x28, 0x6B, 0x11, 0x00, 0x31, 0x50, 0x30}),
            Bytes(QrBlock().begin() + 16, QrBlock().begin() + 24));
  EXPECT_EQ(Hex({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}), Bytes(QrBlock().end() - 8, QrBlock().end()));
}

// The whole sample page as a printer on a capture link receives it.
std::vector<std::uint8_t> ExpectedSamplePage() {
  std::vector<std::uint8_t> page = Hex({0x1B, 0x40});
  Append(page, ToBytes(SampleChart()));
  Append(page, Hex({0x1B, 0x61, 0x00}));
  Append(page, Hex({0xBE, 0xD3, 0xD7, 0xF3, 0x0D, 0x0A}));
  Append(page, Hex({0x1B, 0x61, 0x01}));
  Append(page, ToBytes(sample_text::kCentre));
  Append(page, Hex({0x1B, 0x61, 0x02}));
  Append(page, ToBytes(sample_text::kRight));
  // ESC @ drops the right justification along with any style, so each style line starts from the
  // defaults. Underlining needs two commands, ESC - for single-byte characters and FS - for
  // Chinese ones.
  Append(page, Hex({0x1B, 0x40, 0x1B, 0x2D, 0x01, 0x1C, 0x2D, 0x01}));
  Append(page, ToBytes(sample_text::kUnderline));
  Append(page, Hex({0x1B, 0x40, 0x1B, 0x45, 0x01}));
  Append(page, ToBytes(sample_text::kEmphasis));
  Append(page, Hex({0x1B, 0x40, 0x1D, 0x21, 0x10}));
  Append(page, ToBytes(sample_text::kDoubleWidth));
  // No reset is needed between sizes: GS ! replaces both factors at once, width in the high four
  // bits and height in the low four, so 0x01 after 0x10 leaves only the height doubled.
  Append(page, Hex({0x1D, 0x21, 0x01}));
  Append(page, ToBytes(sample_text::kDoubleHeight));
  Append(page, Hex({0x1D, 0x21, 0x11}));
  Append(page, ToBytes(sample_text::kDoubleBoth));
  Append(page, Hex({0x1D, 0x21, 0x22}));
  Append(page, ToBytes(sample_text::kSize2));
  Append(page, Hex({0x1D, 0x21, 0x33}));
  Append(page, ToBytes(sample_text::kSize3));
  // Brings the size back to normal before the barcode titles.
  Append(page, Hex({0x1B, 0x40}));
  Append(page, ToBytes(sample_text::kBarcodeTitle));
  Append(page, Code128Block());
  Append(page, ToBytes(sample_text::kPdf417Title));
  Append(page, Pdf417Block());
  Append(page, ToBytes(sample_text::kQrTitle));
  Append(page, QrBlock());
  Append(page, Hex({0x1D, 0x56, 0x42, 0x00}));
  return page;
}

TEST(SamplePage, CaptureLinkReceivesTheWholePageInOrder) {
  ProcessLinkCapture link;
  ASSERT_TRUE(link.Opened());
  PrintSamplePage();
  const std::vector<std::uint8_t> captured = link.Captured();
  const std::vector<std::uint8_t> expected = ExpectedSamplePage();
  // Comparing the sizes first ends the test with two short numbers instead of a dump of both
  // pages.
  ASSERT_EQ(captured.size(), expected.size());
  EXPECT_EQ(captured, expected);
}

TEST(SamplePage, WithoutALinkNothingIsWritten) {
  pelcor::test::TempWorkDir folder;
  // A link left open would take the page and make the check below meaningless.
  ASSERT_FALSE(ZqIsDeviceOpen());
  PrintSamplePage();
  // PrintSamplePage returns nothing to check, so the absence of the capture file is the evidence
  // here.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "cmd.dat"));
}

TEST(CodePageTest, BlockIsEveryByteOnceThenALineFeed) {
  const Bytes block = CodePageTestBlock();
  ASSERT_EQ(block.size(), 257u);
  // The counter is an int because an 8-bit one would wrap to 0 before reaching 256. Byte 0x0A thus
  // occurs twice, at its own place and as the closing line feed.
  for (int value = 0; value < 256; ++value) EXPECT_EQ(block[value], value);
  EXPECT_EQ(block[256], 0x0A);
}

TEST(CodePageTest, GoesOutAsOneWriteOf257Bytes) {
  ProcessLinkCapture link;
  ASSERT_TRUE(link.Opened());
  EXPECT_EQ(SendCodePageTest(), 257);
  EXPECT_EQ(link.Captured(), CodePageTestBlock());
}

TEST(CodePageTest, WithoutALinkTheWriteIsRefused) {
  pelcor::test::TempWorkDir folder;
  EXPECT_EQ(SendCodePageTest(), ZQ_STATUS_NO_LINK);
}

}  // namespace
}  // namespace zqravelo::actions
