#include "actions/sample_page.h"

#include <string>

#include "pelcor.h"

namespace zqravelo::actions {

namespace {

// Line 3 starts with two spaces: the chart's first column is the space
// character 20, printed as a blank.
constexpr char kChart[] =
    "------------------------------------------------\r\n"
    "0 1 2 3 4 5 6 7 8 9 A B C D E F\r\n"
    "  ! \" # $ % & ' ( ) * + , - . /\r\n"
    "0 1 2 3 4 5 6 7 8 9 : ; < = > ?\r\n"
    "@ A B C D E F G H I J K L M N O\r\n"
    "P Q R S T U V W X X Z [ \\ ] ^ _\r\n"
    "` a b c d e f g h h j k l m n o\r\n"
    "p q r s t u v w x y z { | } ~\r\n";

// ZqPrintstr takes a NUL-terminated text; the constants are string_views of
// literals, so a copy gives them their terminator.
void PrintText(std::string_view text) { ZqPrintstr(std::string(text).c_str()); }

void PrintChartAndJustifications() {
  PrintText(SampleChart());
  ZqSetAlign(0);
  PrintText(sample_text::kLeft);
  ZqSetAlign(1);
  PrintText(sample_text::kCentre);
  ZqSetAlign(2);
  PrintText(sample_text::kRight);
}

void PrintStyles() {
  ZqInitprint();
  ZqEnableUnderline(true);
  PrintText(sample_text::kUnderline);
  ZqInitprint();
  ZqEnableEmphasized(true);
  PrintText(sample_text::kEmphasis);
}

void PrintSizes() {
  struct SizedLine {
    std::int32_t width;
    std::int32_t height;
    std::string_view text;
  };
  static constexpr SizedLine kLines[] = {
      {1, 0, sample_text::kDoubleWidth}, {0, 1, sample_text::kDoubleHeight},
      {1, 1, sample_text::kDoubleBoth},  {2, 2, sample_text::kSize2},
      {3, 3, sample_text::kSize3},
  };
  ZqInitprint();
  for (const SizedLine& line : kLines) {
    ZqSetCharsize(line.width, line.height);
    PrintText(line.text);
  }
}

void PrintCodes() {
  ZqInitprint();
  PrintText(sample_text::kBarcodeTitle);
  WriteBlock(Code128Block());
  PrintText(sample_text::kPdf417Title);
  WriteBlock(Pdf417Block());
  PrintText(sample_text::kQrTitle);
  WriteBlock(QrBlock());
}

}  // namespace

std::string_view SampleChart() { return {kChart, sizeof kChart - 1}; }

const Bytes& Code128Block() {
  static const Bytes block = {
      0x1D, 0x48, 0x02,        // human-readable characters below the bars
      0x1D, 0x66, 0x00,        // font A for them
      0x1D, 0x68, 0xA2,        // bar height 162 dots
      0x1D, 0x77, 0x02,        // module width 2
      0x1D, 0x6B, 0x49, 0x10,  // CODE128, 16 data bytes: code set B, then the digits
      '{', 'B', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', 'c', 'd'};
  return block;
}

const Bytes& Pdf417Block() {
  static const Bytes block = {
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x43, 0x04,        // module width 4 dots
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x44, 0x04,        // row height 4 modules
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x46, 0x00,        // standard, not truncated
      0x1D, 0x28, 0x6B, 0x04, 0x00, 0x30, 0x45, 0x31, 0x01,  // error correction 10 per cent
      0x1D, 0x28, 0x6B, 0x11, 0x00, 0x30, 0x50, 0x30,        // store 14 data bytes
      '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', 'c', 'd',
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x30, 0x51, 0x30};  // print the stored symbol
  return block;
}

const Bytes& QrBlock() {
  static const Bytes block = {
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x04,  // module size 4 dots
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x30,  // error correction level L
      0x1D, 0x28, 0x6B, 0x11, 0x00, 0x31, 0x50, 0x30,  // store 14 data bytes
      '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', 'c', 'd',
      0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30};  // print the stored symbol
  return block;
}

// Each ZqInitprint returns the printer to its default modes, so every group
// starts from left justification, normal size and no underline or emphasis.
void PrintSamplePage() {
  ZqInitprint();
  PrintChartAndJustifications();
  PrintStyles();
  PrintSizes();
  PrintCodes();
  ZqCutpaper();
}

Bytes CodePageTestBlock() {
  Bytes block(257);
  for (int value = 0; value < 256; ++value) block[value] = static_cast<std::uint8_t>(value);
  block[256] = 0x0A;
  return block;
}

std::int32_t SendCodePageTest() { return WriteBlock(CodePageTestBlock()); }

}  // namespace zqravelo::actions
