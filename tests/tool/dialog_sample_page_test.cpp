// The sample page, the code-page test and the code-page button, clicked in
// the dialog and received by the printer simulator.
#include <QTest>

#include "printer_dialog_fixture.h"

namespace zqravelo::test {
namespace {

// The character chart, built from its description: a rule, a header row and
// the ASCII rows 20..7E, except that its sixth line carries "X" twice and no
// "Y", and its seventh "h" twice and no "i".
std::string CharacterChart() {
  std::string chart = std::string(48, '-') + "\r\n";
  chart += "0 1 2 3 4 5 6 7 8 9 A B C D E F\r\n";
  std::string punctuation = " ";
  for (char c = 0x21; c <= 0x2F; ++c) (punctuation += ' ') += c;
  chart += punctuation + "\r\n";
  chart += "0 1 2 3 4 5 6 7 8 9 : ; < = > ?\r\n";
  chart += "@ A B C D E F G H I J K L M N O\r\n";
  chart += "P Q R S T U V W X X Z [ \\ ] ^ _\r\n";
  chart += "` a b c d e f g h h j k l m n o\r\n";
  chart += "p q r s t u v w x y z { | } ~\r\n";
  return chart;
}

Bytes Line(const char* utf8) { return BytesOf(Gbk(utf8)); }

Bytes Code128Block() {
  return Concat({HexBytes({0x1D, 0x48, 0x02, 0x1D, 0x66, 0x00, 0x1D, 0x68, 0xA2, 0x1D, 0x77,
                           0x02, 0x1D, 0x6B, 0x49, 0x10}),
                 BytesOf("{B1234567890abcd")});
}

Bytes Pdf417Block() {
  return Concat({HexBytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x43, 0x04,   // module width
                           0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x44, 0x04,   // row height
                           0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x46, 0x00,   // not truncated
                           0x1D, 0x28, 0x6B, 0x04, 0x00, 0x30, 0x45, 0x31, 0x01,  // correction
                           0x1D, 0x28, 0x6B, 0x11, 0x00, 0x30, 0x50, 0x30}),  // store
                 BytesOf("1234567890abcd"),
                 HexBytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30})});  // print
}

Bytes QrBlock() {
  return Concat({HexBytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,   // module size
                           0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30,   // level L
                           0x1D, 0x28, 0x6B, 0x11, 0x00, 0x31, 0x50, 0x30}),  // store
                 BytesOf("1234567890abcd"),
                 HexBytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30})});  // print
}

Bytes ExpectedSamplePage() {
  const Bytes reset = HexBytes({0x1B, 0x40});
  return Concat({
      reset, BytesOf(CharacterChart()),
      HexBytes({0x1B, 0x61, 0x00}), HexBytes({0xBE, 0xD3, 0xD7, 0xF3, 0x0D, 0x0A}),
      HexBytes({0x1B, 0x61, 0x01}), Line("居中\r\n"),
      HexBytes({0x1B, 0x61, 0x02}), Line("居右\r\n"),
      reset, HexBytes({0x1B, 0x2D, 0x01, 0x1C, 0x2D, 0x01}), Line("下划线123abc\r\n"),
      reset, HexBytes({0x1B, 0x45, 0x01}), Line("加粗打印123abc\r\n"),
      reset,
      HexBytes({0x1D, 0x21, 0x10}), Line("倍宽打印123abc\r\n"),
      HexBytes({0x1D, 0x21, 0x01}), Line("倍高打印123abc\r\n"),
      HexBytes({0x1D, 0x21, 0x11}), Line("倍宽倍高打印123abc\r\n"),
      HexBytes({0x1D, 0x21, 0x22}), Line("2倍宽高打印123abc\r\n"),
      HexBytes({0x1D, 0x21, 0x33}), Line("3倍宽高打印123abc\r\n"),
      reset, Line("下方是一维码code128:\r\n"), Code128Block(),
      Line("下方是PDF417:\r\n"), Pdf417Block(),
      Line("下方是QR码:\r\n"), QrBlock(),
      HexBytes({0x1D, 0x56, 0x42, 0x00}),
  });
}

using DialogSamplePage = DialogOnPrinter;

TEST_F(DialogSamplePage, ExpectedBlocksHaveTheirListedSizes) {
  // The reference itself, so that a slip in it cannot pass unnoticed.
  EXPECT_EQ(CharacterChart().size(), 279u);
  EXPECT_EQ(Code128Block().size(), 32u);
  EXPECT_EQ(Pdf417Block().size(), 63u);
  EXPECT_EQ(QrBlock().size(), 46u);
}

TEST_F(DialogSamplePage, SampleButtonPrintsTheWholePageInOrder) {
  ConnectCom3();
  Click(1007);
  const Bytes expected = ExpectedSamplePage();
  const Bytes received = ReceivedWhenQuiet(expected.size());
  ASSERT_EQ(received.size(), expected.size());
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(dialog_->IsConnected());
}

TEST_F(DialogSamplePage, CodePageTestSendsEveryByteOnceThenALineFeed) {
  ConnectCom3();
  Click(1040);
  const Bytes received = ReceivedWhenQuiet(257);
  ASSERT_EQ(received.size(), 257u);
  for (int value = 0; value < 256; ++value) EXPECT_EQ(received[value], value) << value;
  EXPECT_EQ(received[256], 0x0A);
}

struct CodePageCase {
  int position;
  Bytes expected;
};

void PrintTo(const CodePageCase& c, std::ostream* out) { *out << "entry " << c.position; }

class DialogCodePage : public DialogOnPrinter, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(DialogCodePage, SendsTheTableNumberOfTheChosenEntry) {
  ConnectCom3();
  Choose(1036, GetParam().position);
  Click(1039);
  EXPECT_EQ(ReceivedWhenQuiet(GetParam().expected.size()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DialogCodePage,
    ::testing::Values(CodePageCase{0, HexBytes({0x1C, 0x2E, 0x1B, 0x74, 0x00})},
                      CodePageCase{16, HexBytes({0x1C, 0x2E, 0x1B, 0x74, 0x10})},
                      // A "none" entry goes out like any other.
                      CodePageCase{12, HexBytes({0x1C, 0x2E, 0x1B, 0x74, 0x0C})},
                      CodePageCase{92, HexBytes({0x1C, 0x2E, 0x1B, 0x74, 0x5C})}));

}  // namespace
}  // namespace zqravelo::test
