// Receipts in markup printed through ZqPrintReceipt on a link to a capture
// file, then printed by the virtual printer and checked against what the
// markup describes: the text read back, the codes decoded, the price
// column ending on one dot, the paper cut where the markup says. Markup
// that cannot be printed is refused whole, with its problems by line.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pelcor.h"
#include "printed_receipt.h"
#include "support/capture_file.h"
#include "support/image_writers.h"
#include "support/temp_work_dir.h"

namespace pelcor {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Printed {
  std::int32_t status = 0;
  std::string problems;
  Bytes bytes;
};

// The markup printed on a capture file for the printer model `profile`.
Printed PrintReceipt(const std::string& markup, const std::string& profile, const test::TempWorkDir& folder,
                     const ZqReceiptOptions* options = nullptr, std::int32_t problemsLength = 4096) {
  const std::string path = (folder.Path() / "capture.bin").string();
  std::filesystem::remove(path);
  ZqLink* link = nullptr;
  Printed printed;
  printed.status = ZqOpenLink(("file:" + path + "?profile=" + profile).c_str(), &link);
  if (printed.status != ZQ_STATUS_OK) return printed;
  std::vector<char> problems(static_cast<std::size_t>(std::max(problemsLength, 1)), 'x');
  printed.status = ZqPrintReceipt(link, markup.c_str(), options, problems.data(), problemsLength);
  ZqCloseLink(link);
  if (problemsLength > 0) printed.problems = problems.data();
  printed.bytes = test::ReadFileBytes(path);
  return printed;
}

class CafeReceipt : public ::testing::TestWithParam<const char*> {};

// Both a printer that draws every symbol as a picture (the generic model)
// and one with CODE128 and QR of its own.
INSTANTIATE_TEST_SUITE_P(Models, CafeReceipt, ::testing::Values("generic-80mm", "pelcor-reference"));

TEST_P(CafeReceipt, PrintsWhatTheMarkupDescribes) {
  test::TempWorkDir folder;
  const Printed printed = PrintReceipt(test::ReadFixture("cafe.receipt"), GetParam(), folder);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.problems;
  EXPECT_EQ(printed.problems, "");
  const test::PrintedReceipt receipt(printed.bytes, folder.Path());

  // Two '=' lines: two cuts, the QR code and the thanks on the second part.
  EXPECT_EQ(receipt.Cuts(), 2);
  ASSERT_EQ(receipt.Pages(), 2u);

  // The printer decoded every line as the markup wrote it.
  std::vector<std::string> lines;
  for (const test::PrintedLine& line : receipt.Lines(0)) lines.push_back(line.text);
  const std::string rule(48, '-');  // drawn across the whole paper
  const std::vector<std::string> expected{"CORNERCAFE",      "12StationRoad",     rule,        "Coffee4.80", "Croissant2.10",
                                          "Orangejuice3.50", "Clubsandwich12.90", rule, "TOTAL23.30"};
  EXPECT_EQ(lines, expected);

  // Every item's price ends on the same dot, in the last cell of the paper.
  int priceEnd = -2;
  for (const test::PrintedLine& line : receipt.Lines(0)) {
    if (line.text == "CORNERCAFE" || line.text == "12StationRoad" || line.text == "TOTAL23.30" || line.text == rule) {
      continue;
    }
    const int end = receipt.InkEnd(0, line.top, line.bottom);
    if (priceEnd == -2) priceEnd = end;
    EXPECT_EQ(end, priceEnd) << line.text;
  }
  EXPECT_GE(priceEnd, 576 - 12);

  // The total is in double size: its glyphs are twice as tall as an item's.
  const std::vector<test::PrintedLine> placed = receipt.Lines(0);
  EXPECT_EQ(placed.back().bottom - placed.back().top, 2 * (placed[3].bottom - placed[3].top));

  if (vprinter::test::ZbarInstalled()) {
    std::vector<std::string> codes = receipt.Codes(0);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"CODE-128:CAFE-0042", "EAN-13:4901234567894"}));
    EXPECT_EQ(receipt.Codes(1), std::vector<std::string>{"QR-Code:https://example.com/r/42"});
  }
  if (test::TesseractInstalled()) {
    const std::vector<std::string> ocr = receipt.Ocr(0);
    for (const char* line : {"CORNER CAFE", "12 Station Road", "Coffee 4.80", "Croissant 2.10", "Orange juice 3.50",
                             "Club sandwich 12.90", "TOTAL 23.30"}) {
      EXPECT_TRUE(test::ReadsAs(ocr, line)) << line << " not read in:\n" << ::testing::PrintToString(ocr);
    }
    const std::vector<test::PrintedLine> thanks = receipt.Lines(1);
    ASSERT_EQ(thanks.size(), 1u);
    const std::vector<std::string> read = receipt.Ocr(1, thanks[0].top, thanks[0].bottom);
    EXPECT_TRUE(test::ReadsAs(read, "Thank you")) << ::testing::PrintToString(read);
  }
}

// Chinese and Latin on a printer with a GBK Chinese mode: the printer reads
// back every character, and the prices still line up.
TEST(ChineseReceipt, PrintsInTheChineseMode) {
  test::TempWorkDir folder;
  const Printed printed = PrintReceipt(test::ReadFixture("noodles.receipt"), "pelcor-reference", folder);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.problems;
  const test::PrintedReceipt receipt(printed.bytes, folder.Path());
  EXPECT_EQ(receipt.Cuts(), 1);
  ASSERT_EQ(receipt.Pages(), 1u);
  const std::vector<test::PrintedLine> lines = receipt.Lines(0);
  std::vector<std::string> texts;
  for (const test::PrintedLine& line : lines) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"面馆NOODLEBAR", "牛肉面Beefnoodles28.00", "绿茶Greentea6.00",
                                              std::string(48, '-'), "合计TOTAL34.00"}));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(receipt.InkEnd(0, lines[1].top, lines[1].bottom), receipt.InkEnd(0, lines[2].top, lines[2].bottom));
}

// --- Markup that cannot be printed ---------------------------------------

std::string Base64(const Bytes& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

Bytes PngFile(int width, int height, const test::RowFiller& fill, const test::TempWorkDir& folder) {
  const std::filesystem::path path = folder.Path() / "picture.png";
  EXPECT_TRUE(test::WritePng(path, width, height, fill));
  return test::ReadFileBytes(path);
}

// A real PNG whose header is made to claim `width` x `height`, its CRC
// right, so that only the size gives it away.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height, const test::TempWorkDir& folder) {
  Bytes png = PngFile(8, 8, test::Filled(test::kBlack, 8), folder);
  // Signature (8), IHDR length (4) and type (4), then width and height.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  PutBigEndian(png, 29, Crc32(png.data() + 12, 17));
  return png;
}

struct RefusedCase {
  const char* name;
  std::string markup;
  std::string profile;
  std::vector<std::string> problems;  // each the start of one problem line, in order
};

class RefusedReceipt : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedReceipt, SendsNothingAndSaysWhy) {
  test::TempWorkDir folder;
  const RefusedCase& c = GetParam();
  const Printed printed = PrintReceipt(c.markup, c.profile, folder);
  EXPECT_EQ(printed.status, ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_TRUE(printed.bytes.empty()) << printed.bytes.size() << " bytes sent";
  std::vector<std::string> lines;
  std::istringstream in(printed.problems);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), c.problems.size()) << printed.problems;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(c.problems[i], 0), 0u) << lines[i] << " does not start with " << c.problems[i];
  }
}

std::vector<RefusedCase> RefusedCases() {
  test::TempWorkDir folder;
  const std::string blackPng = Base64(PngFile(8, 8, test::Filled(test::kBlack, 8), folder));
  Bytes cutShort = PngFile(64, 64, test::Filled(test::kBlack, 64), folder);
  cutShort.resize(cutShort.size() - 40);  // the image data ends early
  const std::string noodles = test::ReadFixture("noodles.receipt");
  return {
      {"letters_in_ean", "Total | 1.00\n{code: 49012345ABCDE; option: ean}\n", "generic-80mm",
       {"line 2: the bar code: "}},
      {"unknown_property", "Item | 1.00\n---\n{colour: red}\n", "generic-80mm", {"line 3: unknown property 'colour'"}},
      {"not_a_png", "{image: QUJD}\n", "generic-80mm", {"line 1: the image is not a PNG"}},
      {"png_cut_short", "Logo\n{image: " + Base64(cutShort) + "}\n", "generic-80mm",
       {"line 2: the image is not a PNG file that can be decoded"}},
      {"png_claiming_more_than_a_receipt_takes", "{image: " + Base64(PngClaiming(5000, 5000, folder)) + "}\n",
       "generic-80mm", {"line 1: the image is larger than a receipt takes"}},
      {"png_claiming_more_than_any_picture", "{image: " + Base64(PngClaiming(100000, 100000, folder)) + "}\n",
       "generic-80mm", {"line 1: the image is not a PNG file that can be decoded"}},
      {"png_claiming_no_width", "{image: " + Base64(PngClaiming(0, 10, folder)) + "}\n", "generic-80mm",
       {"line 1: the image is not a PNG file that can be decoded"}},
      {"chinese_without_chinese_mode", noodles, "generic-80mm",
       {"line 1: no character table of the printer has '面'", "line 3: no character table of the printer has '牛'",
        "line 4: no character table of the printer has '绿'", "line 6: no character table of the printer has '合'"}},
      {"one_good_picture_one_bad_code", "{image: " + blackPng + "}\n{code: 12345670; option: ean}\n{code: x; option: itf}\n",
       "generic-80mm", {"line 3: the bar code: "}},
  };
}

INSTANTIATE_TEST_SUITE_P(Markup, RefusedReceipt, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A short buffer gets the start of the problems, cut at a character's
// start and ended with NUL; none at all is fine too.
TEST(ReceiptProblems, ShortBuffersGetAWholeCharacterPrefix) {
  test::TempWorkDir folder;
  const std::string markup = "面\n";
  const Printed full = PrintReceipt(markup, "generic-80mm", folder);
  ASSERT_EQ(full.status, ZQ_STATUS_INVALID_ARGUMENT);
  const std::size_t at = full.problems.find("面");
  ASSERT_NE(at, std::string::npos);
  // Room for the text before the character and one byte of it.
  const Printed cut = PrintReceipt(markup, "generic-80mm", folder, nullptr, static_cast<std::int32_t>(at + 2));
  EXPECT_EQ(cut.status, ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(cut.problems, full.problems.substr(0, at));
  EXPECT_EQ(PrintReceipt(markup, "generic-80mm", folder, nullptr, 0).status, ZQ_STATUS_INVALID_ARGUMENT);
}

// A picture wider than the paper is scaled down to the printable width.
TEST(ReceiptPicture, AWidePictureIsFittedToThePaper) {
  test::TempWorkDir folder;
  // A black frame 1000 dots wide: scaled, its right edge lands on the
  // paper's last dot.
  const test::RowFiller frame = [](int y, test::Rgba* row) {
    for (int x = 0; x < 1000; ++x) row[x] = (y < 20 || y >= 80 || x < 20 || x >= 980) ? test::kBlack : test::kWhite;
  };
  const std::string markup = "{align: left; image: " + Base64(PngFile(1000, 100, frame, folder)) + "}\n";
  const Printed printed = PrintReceipt(markup, "generic-80mm", folder);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.problems;
  const test::PrintedReceipt receipt(printed.bytes, folder.Path());
  ASSERT_EQ(receipt.Pages(), 1u);
  EXPECT_EQ(receipt.InkEnd(0, 0, 200), 575);
  // 100 rows at 1000 dots keep their aspect at 576: 58 rows of ink.
  int inkedRows = 0;
  for (int y = 0; y < receipt.Result().pages[0].Length(); ++y) inkedRows += receipt.InkEnd(0, y, y + 1) >= 0 ? 1 : 0;
  EXPECT_EQ(inkedRows, 58);
}

TEST(ReceiptArguments, AreCheckedBeforeAnythingIsSent) {
  test::TempWorkDir folder;
  const ZqReceiptOptions badCells{2000, ZQ_UNPRINTABLE_REFUSE, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  const ZqReceiptOptions badUnprintable{0, 7, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  const ZqReceiptOptions badForm{0, ZQ_UNPRINTABLE_REFUSE, 9};
  for (const ZqReceiptOptions* options : {&badCells, &badUnprintable, &badForm}) {
    const Printed printed = PrintReceipt("Item | 1.00\n", "generic-80mm", folder, options);
    EXPECT_EQ(printed.status, ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(printed.bytes.empty());
  }
  char problems[16] = "x";
  EXPECT_EQ(ZqPrintReceipt(nullptr, "Item\n", nullptr, problems, sizeof problems), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqEncodeReceipt(nullptr, "Item\n", nullptr, nullptr, 0, problems, sizeof problems), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqPrintReceipt(nullptr, nullptr, nullptr, problems, sizeof problems), ZQ_STATUS_INVALID_ARGUMENT);
}

// Options reach the receipt: narrower paper moves the prices left, and a
// character no table holds prints as '?' when asked.
TEST(ReceiptOptions, PaperCellsAndReplacement) {
  test::TempWorkDir folder;
  const ZqReceiptOptions narrow{32, ZQ_UNPRINTABLE_REPLACE, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  // No table of the generic printer has a Greek lambda.
  const Printed printed = PrintReceipt("Tea λ | 1.00\n", "generic-80mm", folder, &narrow);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.problems;
  const test::PrintedReceipt receipt(printed.bytes, folder.Path());
  const std::vector<test::PrintedLine> lines = receipt.Lines(0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Tea?1.00");
  const int end = receipt.InkEnd(0, lines[0].top, lines[0].bottom);
  EXPECT_LT(end, 32 * 12);
  EXPECT_GE(end, 31 * 12);
}

// The bytes ZqEncodeReceipt gives are those ZqPrintReceipt sends.
TEST(ReceiptEncoding, GivesTheBytesThatPrintingSends) {
  test::TempWorkDir folder;
  const std::string markup = test::ReadFixture("cafe.receipt");
  const Printed printed = PrintReceipt(markup, "pelcor-reference", folder);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK);
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(("file:" + (folder.Path() / "other.bin").string() + "?profile=pelcor-reference").c_str(), &link),
            ZQ_STATUS_OK);
  const std::int32_t size = ZqEncodeReceipt(link, markup.c_str(), nullptr, nullptr, 0, nullptr, 0);
  ASSERT_EQ(size, static_cast<std::int32_t>(printed.bytes.size()));
  Bytes small(10);
  EXPECT_EQ(ZqEncodeReceipt(link, markup.c_str(), nullptr, small.data(), small.size(), nullptr, 0), size);
  EXPECT_EQ(small, Bytes(10));  // too small: left alone
  Bytes bytes(static_cast<std::size_t>(size));
  EXPECT_EQ(ZqEncodeReceipt(link, markup.c_str(), nullptr, bytes.data(), bytes.size(), nullptr, 0), size);
  ZqCloseLink(link);
  EXPECT_EQ(bytes, printed.bytes);
  EXPECT_TRUE(test::ReadFileBytes(folder.Path() / "other.bin").empty());
}

}  // namespace
}  // namespace pelcor
