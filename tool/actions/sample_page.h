#pragma once

#include <string_view>

#include "actions/command_bytes.h"

namespace zqravelo::actions {

// The character chart of the sample page: eight lines of ASCII, 279 bytes.
// It goes out exactly as the sample page has always printed it, the two
// repeated letters included ("X X" where "X Y" would be, "h h" for "h i").
std::string_view SampleChart();

// The printer text (GBK) of each line of the sample page, every one ending in
// CR LF. Listed here so that a test can check each against iconv.
namespace sample_text {
inline constexpr std::string_view kLeft = "\xBE\xD3\xD7\xF3\r\n";                    // 居左
inline constexpr std::string_view kCentre = "\xBE\xD3\xD6\xD0\r\n";                  // 居中
inline constexpr std::string_view kRight = "\xBE\xD3\xD3\xD2\r\n";                   // 居右
inline constexpr std::string_view kUnderline = "\xCF\xC2\xBB\xAE\xCF\xDF" "123abc\r\n";  // 下划线
inline constexpr std::string_view kEmphasis = "\xBC\xD3\xB4\xD6\xB4\xF2\xD3\xA1" "123abc\r\n";  // 加粗打印
inline constexpr std::string_view kDoubleWidth = "\xB1\xB6\xBF\xED\xB4\xF2\xD3\xA1" "123abc\r\n";  // 倍宽打印
inline constexpr std::string_view kDoubleHeight = "\xB1\xB6\xB8\xDF\xB4\xF2\xD3\xA1" "123abc\r\n";  // 倍高打印
inline constexpr std::string_view kDoubleBoth =
    "\xB1\xB6\xBF\xED\xB1\xB6\xB8\xDF\xB4\xF2\xD3\xA1" "123abc\r\n";  // 倍宽倍高打印
inline constexpr std::string_view kSize2 = "2\xB1\xB6\xBF\xED\xB8\xDF\xB4\xF2\xD3\xA1" "123abc\r\n";  // 2倍宽高打印
inline constexpr std::string_view kSize3 = "3\xB1\xB6\xBF\xED\xB8\xDF\xB4\xF2\xD3\xA1" "123abc\r\n";  // 3倍宽高打印
inline constexpr std::string_view kBarcodeTitle =
    "\xCF\xC2\xB7\xBD\xCA\xC7\xD2\xBB\xCE\xAC\xC2\xEB" "code128:\r\n";  // 下方是一维码code128:
inline constexpr std::string_view kPdf417Title = "\xCF\xC2\xB7\xBD\xCA\xC7" "PDF417:\r\n";  // 下方是PDF417:
inline constexpr std::string_view kQrTitle = "\xCF\xC2\xB7\xBD\xCA\xC7" "QR\xC2\xEB:\r\n";  // 下方是QR码:
}  // namespace sample_text

// The three code blocks that the sample page writes itself (the library has
// no export for them): CODE128 (32 bytes), PDF417 (63 bytes), QR (46 bytes).
const Bytes& Code128Block();
const Bytes& Pdf417Block();
const Bytes& QrBlock();

// Prints the sample page through the open link: chart, justifications,
// underline, emphasis, five sizes, the three codes, then a cut. The results
// of the calls are not looked at; with no link every call fails alike.
void PrintSamplePage();

// Every byte value 00..FF once, then a line feed: 257 bytes.
Bytes CodePageTestBlock();

// Writes the code-page test block with one ZqWritedata; returns its status.
std::int32_t SendCodePageTest();

}  // namespace zqravelo::actions
