// UTF-8 text converted for the printer, checked against glibc's iconv run
// here and against bytes known from the code-page charts.
#include <gtest/gtest.h>

#include <ostream>
#include <iconv.h>

#include <string>
#include <vector>

#include "text_encoding.h"

namespace pelcor_cli {
namespace {

// The reference conversion: one iconv call over the whole text.
std::vector<std::uint8_t> Iconv(const std::string& text, const char* to) {
  // iconv_open takes the target encoding first and the source second, and reports failure as -1
  // cast to iconv_t, not as null.
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  // Four output bytes for each input byte are enough even for GB18030, whose longest code is four
  // bytes. The three bytes of "€" alone would get 3 × 4 + 8 = 20.
  std::vector<char> out(text.size() * 4 + 8);
  // iconv wants a pointer to non-const char, though it does not write to the input.
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<std::size_t>(-1)) << to;
  iconv_close(cd);
  // iconv has moved o just past the last byte it wrote, so the range up to o leaves out the unused
  // end of the buffer.
  return std::vector<std::uint8_t>(out.data(), o);
}

struct KnownText {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const KnownText& c, std::ostream* out) { *out << c.encoding; }
  // The name given to FindTextEncoding; the table has gb18030 in both cases, so the lookup must
  // accept either.
  const char* encoding;
  const char* iconvName;
  std::string text;
  std::vector<std::uint8_t> someBytes;  // what part of it must become
  // The number sent to the printer to select the page, or -1 for GB18030, which has none.
  int codePage;
};

class Encodings : public ::testing::TestWithParam<KnownText> {};

TEST_P(Encodings, MatchIconvAndTheChart) {
  const KnownText& k = GetParam();
  const auto encoding = FindTextEncoding(k.encoding);
  ASSERT_TRUE(encoding.has_value());
  // With false as the last argument, a character missing from the encoding is reported as a
  // problem and not replaced.
  const EncodedText encoded = EncodeText(k.text, *encoding, false);
  ASSERT_FALSE(encoded.problem.has_value()) << encoded.problem->message;
  EXPECT_EQ(encoded.bytes, Iconv(k.text, k.iconvName));
  // These bytes come from the charts, so they would still catch a wrong iconvName in the table.
  // They must appear as one unbroken run: for cp437, 0x82 0x20 0xAB 0x20 0xB0 is "é ½ ░".
  EXPECT_NE(std::search(encoded.bytes.begin(), encoded.bytes.end(), k.someBytes.begin(), k.someBytes.end()),
            encoded.bytes.end());
  EXPECT_EQ(encoding->codePage, k.codePage);
}

INSTANTIATE_TEST_SUITE_P(
    Charts, Encodings,
    ::testing::Values(KnownText{"gb18030", "GB18030", "收据 No.7 ¥12\n€", {0xCA, 0xD5}, -1},
                      KnownText{"GB18030", "GB18030", "中文 receipt\n", {0xD6, 0xD0, 0xCE, 0xC4}, -1},
                      KnownText{"cp437", "CP437", "café ½ ░\n", {0x82, 0x20, 0xAB, 0x20, 0xB0}, 0},
                      KnownText{"cp850", "CP850", "Straße Ø\n", {0xE1}, 2},
                      KnownText{"cp858", "CP858", "Preis 5 €\n", {0xD5}, 19},
                      KnownText{"cp866", "CP866", "Привет\n", {0x8F, 0xE0}, 17},
                      KnownText{"cp1252", "CP1252", "€uro “quoted”\n", {0x80}, 16},
                      KnownText{"cp852", "CP852", "Łódź\n", {0x9D}, 18}),
    [](const auto& named) { return std::string(named.param.encoding) + "_" + std::to_string(named.index); });

TEST(EncodingSelection, ChineseModeOrCodePageWithChineseModeOff) {
  // GB18030 needs just FS &, which turns Chinese mode on. A code page first turns that mode off
  // with FS . and then sends ESC t with its number, 19 for cp858 as in the table above.
  EXPECT_EQ(SelectEncodingCommands(*FindTextEncoding("gb18030")), (std::vector<std::uint8_t>{0x1C, 0x26}));
  EXPECT_EQ(SelectEncodingCommands(*FindTextEncoding("cp858")),
            (std::vector<std::uint8_t>{0x1C, 0x2E, 0x1B, 0x74, 19}));
  EXPECT_FALSE(FindTextEncoding("utf-8").has_value());
  EXPECT_FALSE(FindTextEncoding("").has_value());
}

struct Unencodable {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const Unencodable& c, std::ostream* out) { *out << c.name; }
  const char* name;
  const char* encoding;
  std::string text;
  int line;
  // Lines and columns start at 1, and columns count characters: in "café 中" the last character is
  // in column 6, although é takes two bytes and 中 therefore starts at the seventh byte.
  int column;
  std::string inMessage;
};

class Problems : public ::testing::TestWithParam<Unencodable> {};

TEST_P(Problems, NameTheLineAndColumnInCharacters) {
  const Unencodable& u = GetParam();
  const EncodedText encoded = EncodeText(u.text, *FindTextEncoding(u.encoding), false);
  ASSERT_TRUE(encoded.problem.has_value());
  EXPECT_EQ(encoded.problem->line, u.line);
  EXPECT_EQ(encoded.problem->column, u.column);
  EXPECT_NE(encoded.problem->message.find(u.inMessage), std::string::npos) << encoded.problem->message;
  // A problem leaves no partial result: even the "ok" line ahead of the Chinese character is not
  // returned.
  EXPECT_TRUE(encoded.bytes.empty());
}

// The last four cases are malformed UTF-8, reported at the column where the bad sequence starts.
// 0xED 0xA0 0x80 would spell the surrogate U+D800, and 0xC0 0xAF is "/" stretched to two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Problems,
    ::testing::Values(Unencodable{"ChineseInCp437", "cp437", "ok\ncafé 中\n", 2, 6, "'中' (U+4E2D) is not in cp437"},
                      Unencodable{"EuroInCp437", "cp437", "5 €", 1, 3, "U+20AC"},
                      Unencodable{"CyrillicInCp1252", "cp1252", "a\nb\n\nЖ", 4, 1, "U+0416"},
                      Unencodable{"LoneContinuationByte", "gb18030", "ab\n\x80", 2, 1, "not UTF-8"},
                      Unencodable{"CutShort", "cp437", "é\xE4\xB8", 1, 2, "not UTF-8"},
                      Unencodable{"Surrogate", "gb18030", "\xED\xA0\x80", 1, 1, "not UTF-8"},
                      Unencodable{"Overlong", "cp437", "x\xC0\xAF", 1, 2, "not UTF-8"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(Replacement, PutsOneQuestionMarkForEachMissingCharacter) {
  const std::string text = "中 café 文字\n";
  // With true, 中, 文 and 字 become one question mark each, not one for each of their three bytes,
  // while é is in cp437 and is converted as usual.
  const EncodedText encoded = EncodeText(text, *FindTextEncoding("cp437"), true);
  ASSERT_FALSE(encoded.problem.has_value());
  EXPECT_EQ(encoded.bytes, Iconv("? café ??\n", "CP437"));
  // Bytes that are not UTF-8 are refused even then: there is no character to replace.
  EXPECT_TRUE(EncodeText("a\xFF", *FindTextEncoding("cp437"), true).problem.has_value());
}

}  // namespace
}  // namespace pelcor_cli
