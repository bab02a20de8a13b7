// The text of a text/plain job checked, tidied and converted
// (printer_app/text_document.h), without a server: what reaches the
// library, where a file stops being UTF-8, and how characters no table
// holds are found and named on long lines cut into pieces.
#include "text_document.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"

namespace pelcor::app {
namespace {

namespace fs = std::filesystem;

// Checks the two steps that text goes through: PrepareText turns a document's bytes into pages or
// reports the first byte that is not UTF-8, and AppendConvertedPage turns one page into printer
// bytes through an open link. The first step is driven by two tables of cases, accepted documents
// and refused ones, each case run as its own named test. The second uses a fixture that opens a
// capture link on a chosen profile and closes it after the test. The conversion tests build their
// pages by hand, so they do not depend on PrepareText.
struct TidyCase {
  const char* name;
  std::string document;
  std::vector<std::string> pages;
  // One number for each page: the document line, counted from 1, on which the page's text begins.
  std::vector<std::size_t> firstLines;
  std::size_t controlsLeftOut;
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// dumped as raw bytes.
void PrintTo(const TidyCase& c, std::ostream* out) { *out << c.name; }

class TidyTextTest : public ::testing::TestWithParam<TidyCase> {};

TEST_P(TidyTextTest, PagesAreWhatThePrinterShouldGet) {
  const PreparedText prepared = PrepareText(GetParam().document);
  ASSERT_TRUE(prepared.text.has_value());
  EXPECT_EQ(prepared.text->pages, GetParam().pages);
  EXPECT_EQ(prepared.text->firstLines, GetParam().firstLines);
  EXPECT_EQ(prepared.text->controlsLeftOut, GetParam().controlsLeftOut);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, TidyTextTest,
    ::testing::Values(
        TidyCase{"LineEndsOfEveryKind", "a\r\nb\rc\nd", {"a\nb\nc\nd\n"}, {1}, 0},
        TidyCase{"CrAtTheVeryEnd", "a\r", {"a\n"}, {1}, 0},
        TidyCase{"ByteOrderMarkLeftOut", "\xEF\xBB\xBFtotal\n", {"total\n"}, {1}, 0},
        TidyCase{"CommandsLeftOutTabKept", std::string("\x1B@a\tb\x1DV\x00\x7F\n", 10), {"@a\tbV\n"}, {1}, 4},
        TidyCase{"FormFeedsMakePages", "one\ntwo\fthree\n\f\ffour", {"one\ntwo\n", "three\n", "four\n"}, {1, 2, 3}, 0},
        TidyCase{"EmptyDocumentNoPage", "", {}, {}, 0},
        TidyCase{"ChineseAndLatinKept", "\xE5\x92\x96 caf\xC3\xA9\n", {"\xE5\x92\x96 caf\xC3\xA9\n"}, {1}, 0}),
    [](const ::testing::TestParamInfo<TidyCase>& c) { return std::string(c.param.name); });

struct NotUtf8Case {
  const char* name;
  std::string document;
  // Counted from 0 in the document as given, before line ends are tidied.
  std::size_t byteOffset;
  std::size_t line;
  std::uint8_t byte;
};

void PrintTo(const NotUtf8Case& c, std::ostream* out) { *out << c.name; }

class NotUtf8Test : public ::testing::TestWithParam<NotUtf8Case> {};

TEST_P(NotUtf8Test, TheFirstWrongByteIsFound) {
  const PreparedText prepared = PrepareText(GetParam().document);
  ASSERT_FALSE(prepared.text.has_value());
  EXPECT_EQ(prepared.notUtf8.byteOffset, GetParam().byteOffset);
  EXPECT_EQ(prepared.notUtf8.line, GetParam().line);
  EXPECT_EQ(prepared.notUtf8.byte, GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, NotUtf8Test,
    ::testing::Values(NotUtf8Case{"Latin1", "ok\r\nCaf\xE9\n", 7, 2, 0xE9},
                      NotUtf8Case{"Overlong", "\xC0\xAF", 0, 1, 0xC0},
                      NotUtf8Case{"Surrogate", "a\xED\xA0\x80", 1, 1, 0xED},
                      NotUtf8Case{"PastTheLastCodePoint", "\xF4\x90\x80\x80", 0, 1, 0xF4},
                      NotUtf8Case{"CutShortAtTheEnd", "a\nb\n\xE5\x92", 4, 3, 0xE5},
                      NotUtf8Case{"LoneContinuation", "\x80", 0, 1, 0x80}),
    [](const ::testing::TestParamInfo<NotUtf8Case>& c) { return std::string(c.param.name); });

// A capture link of a model: its profile tells the library the tables.
class ConversionTest : public ::testing::Test {
 protected:
  void Open(const std::string& profile) {
    const std::string address = "file:" + (folder_ / "capture.bin").string() + "?profile=" + profile;
    ASSERT_EQ(ZqOpenLink(address.c_str(), &link_), 0);
  }
  // Runs after a failed assertion too, so the link may still be null. It is closed before the
  // folder holding its capture file is removed.
  void TearDown() override {
    if (link_ != nullptr) ZqCloseLink(link_);
    fs::remove_all(folder_);
  }

  fs::path folder_ = test::MakeTempFolder("text-document");
  ZqLink* link_ = nullptr;
};

// The bytes of one call for the whole text, against those of the pieces.
TEST_F(ConversionTest, LongLinesInPiecesGiveTheBytesOfOneCall) {
  Open("pelcor-reference");
  // Each round of the loop adds 13 bytes, mixing characters of one, two and three bytes, until the
  // line is at least three pieces long.
  std::string line;
  while (line.size() < 3 * kMaxPieceBytes) line += "caf\xC3\xA9 \xE5\x92\x96\xE5\x95\xA1 ";
  const std::string page = line + "\n" + line + "\n";
  ZqTextState state{-1, 0};
  Bytes pieces;
  PageConversion conversion;
  ASSERT_TRUE(AppendConvertedPage(link_, page, 1, state, pieces, conversion)) << conversion.failure;
  // Nothing was replaced by '?', so the comparison below is between conversions of the full text.
  EXPECT_TRUE(conversion.unheld.empty());

  const ZqTextOptions refuse{nullptr, ZQ_UNPRINTABLE_REFUSE};
  // A state of its own with the same starting values, since the piecewise conversion has already
  // used the other one.
  ZqTextState whole{-1, 0};
  // With no output buffer the call only returns the size needed; the second call must then fill
  // exactly that many bytes.
  const int32_t size = ZqEncodeText(link_, page.data(), page.size(), &refuse, &whole, nullptr, 0, nullptr);
  ASSERT_GT(size, 0);
  Bytes once(static_cast<std::size_t>(size));
  ASSERT_EQ(ZqEncodeText(link_, page.data(), page.size(), &refuse, &whole, once.data(), once.size(), nullptr), size);
  EXPECT_EQ(pieces, once);
}

// Every character no table holds is named with its line, however the
// text is cut into pieces, and each becomes one '?'.
TEST_F(ConversionTest, EveryUnheldCharacterIsNamedWithItsLine) {
  Open("epson-tm-t20iii");
  const std::string tea = "\xE8\x8C\xB6";  // U+8336, not in a model without the two-byte mode
  // One byte short of a piece, so the three-byte character after it starts inside the limit and
  // ends beyond it.
  std::string longLine(kMaxPieceBytes - 1, 'x');
  const std::string page = "a " + tea + " b\n\n" + longLine + tea + tea + "\nend " + tea + "\n";
  ZqTextState state{-1, 0};
  Bytes bytes;
  PageConversion conversion;
  ASSERT_TRUE(AppendConvertedPage(link_, page, 5, state, bytes, conversion)) << conversion.failure;
  ASSERT_EQ(conversion.unheld.size(), 4u);
  const std::vector<std::size_t> lines{5, 7, 7, 8};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(conversion.unheld[i].codePoint, 0x8336u);
    EXPECT_EQ(conversion.unheld[i].line, lines[i]) << i;
  }
  EXPECT_EQ(DescribeUnheld(conversion.unheld[0]), "U+8336 '" + tea + "' on line 5");
  const std::string printed(bytes.begin(), bytes.end());
  EXPECT_NE(printed.find("a ? b\n\n"), std::string::npos);
  EXPECT_NE(printed.find(longLine + "??\nend ?\n"), std::string::npos);
}

TEST(TextConversionWithoutLink, SaysWhyNothingConverts) {
  ZqTextState state{-1, 0};
  Bytes bytes;
  PageConversion conversion;
  EXPECT_FALSE(AppendConvertedPage(nullptr, "total\n", 1, state, bytes, conversion));
  EXPECT_FALSE(conversion.failure.empty());
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace pelcor::app
