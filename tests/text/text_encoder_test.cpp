// UTF-8 text against printer models: the exact bytes each must become (the
// table switches included), and those bytes read back by the virtual
// printer as the characters that went in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "profiles/printer_profile.h"
#include "text/code_page_table.h"
#include "text/text_encoder.h"
#include "virtual_printer/interpreter.h"

namespace pelcor {
namespace {

using Bytes = std::vector<std::uint8_t>;

PrinterProfile Model(std::vector<ProfileCodePage> pages, TwoByteMode twoByte = TwoByteMode::kNone) {
  PrinterProfile profile;
  profile.name = "test-model";
  profile.fonts = {{0, 12, 24, 48}};
  profile.codePages = std::move(pages);
  profile.twoByte = twoByte;
  return profile;
}

PrinterProfile WithoutListedPages() {
  PrinterProfile profile = Model({}, TwoByteMode::kUnknown);
  profile.codePages.reset();
  return profile;
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Bytes kChineseOn = {0x1C, 0x26};
const Bytes kChineseOff = {0x1C, 0x2E};
Bytes Table(std::uint8_t n) { return {0x1B, 0x74, n}; }

std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// The characters the virtual printer printed, in order (line ends are not
// printed characters, pictures have none).
std::u32string ReadBack(const Bytes& bytes, const PrinterProfile& profile) {
  vprinter::PrinterConfig config;
  config.recordCells = true;
  // A printer without a two-byte mode does not start in one.
  config.chineseMode = profile.twoByte != TwoByteMode::kNone;
  const vprinter::RenderResult rendered = vprinter::Render(bytes, config);
  std::u32string printed;
  for (const vprinter::PlacedCell& cell : rendered.cells) {
    if (cell.character != 0) printed.push_back(cell.character);
  }
  return printed;
}

std::u32string WithoutLineEnds(std::u32string text) {
  std::erase(text, U'\n');
  return text;
}

struct Conversion {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const Conversion& c, std::ostream* out) { *out << c.name; }
  const char* name;
  PrinterProfile profile;
  std::string text;
  Bytes expected;
  // The virtual printer numbers its tables the common way: a model that
  // numbers them otherwise cannot be read back by it.
  bool commonNumbers = true;
};

class Conversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(Conversions, GiveTheExpectedBytesAndReadBackAsTheText) {
  const Conversion& c = GetParam();
  TextEncoderState state;
  const EncodedText encoded = EncodeText(c.text, c.profile, state, UnprintableCharacter::kRefuse);
  ASSERT_FALSE(encoded.problem.has_value()) << "at byte " << encoded.problem->byteOffset;
  EXPECT_EQ(encoded.bytes, c.expected);
  if (c.commonNumbers) EXPECT_EQ(ReadBack(encoded.bytes, c.profile), WithoutLineEnds(CodePoints(c.text)));
}

const PrinterProfile kGreekAndCyrillic = Model({{"cp437", 0}, {"cp737", 14}, {"cp866", 17}});

INSTANTIATE_TEST_SUITE_P(
    Models, Conversions,
    ::testing::Values(
        Conversion{"AsciiNeedsNoTable", Model({{"cp437", 0}}), "Total 12.50\n", Ascii("Total 12.50\n")},
        Conversion{"LatinGreekCyrillicInOneLine", kGreekAndCyrillic, "café λόγος Мир\n",
                   Join({Ascii("caf"), Table(0), {0x82}, Ascii(" "), Table(14), {0xA2, 0xE6, 0x9A, 0xA6, 0xAA},
                         Ascii(" "), Table(17), {0x8C, 0xA8, 0xE0}, Ascii("\n")})},
        Conversion{"EuroOnCp858", Model({{"cp437", 0}, {"cp858", 19}}), "5 €\n",
                   Join({Ascii("5 "), Table(19), {0xD5}, Ascii("\n")})},
        Conversion{"EuroOnWpc1252", Model({{"cp437", 0}, {"wpc1252", 16}}), "5 €\n",
                   Join({Ascii("5 "), Table(16), {0x80}, Ascii("\n")})},
        // é is in both tables: once cp858 is in force, it stays.
        Conversion{"TheTableInForceFirst", Model({{"cp437", 0}, {"cp858", 19}}), "é€é",
                   Join({Table(0), {0x82}, Table(19), {0xD5, 0x82}})},
        Conversion{"ProfileNumbersWin", Model({{"cp858", 5}}), "€", Join({Table(5), {0xD5}}), false},
        Conversion{"RuleOnKatakana", Model({{"katakana", 1}}), "───── ｱｲｳ\n",
                   Join({Table(1), {0x95, 0x95, 0x95, 0x95, 0x95}, Ascii(" "), {0xB1, 0xB2, 0xB3}, Ascii("\n")})},
        Conversion{"KatakanaAfterCp437", Model({{"cp437", 0}, {"katakana", 1}}), "─ｱ",
                   Join({Table(0), {0xC4}, Table(1), {0xB1}})},
        Conversion{"ChineseAndLatinInGb18030", Model({{"cp437", 0}}, TwoByteMode::kGb18030), "合计: 12元 café\n",
                   Join({kChineseOn, {0xBA, 0xCF, 0xBC, 0xC6}, Ascii(": 12"), {0xD4, 0xAA}, Ascii(" caf"),
                         {0xA8, 0xA6}, Ascii("\n")})},
        // Unknown state on a printer with a two-byte mode: Chinese mode may be on.
        Conversion{"SingleByteFirstLeavesChineseMode", Model({{"cp437", 0}}, TwoByteMode::kGb18030), "é中é",
                   Join({kChineseOff, Table(0), {0x82}, kChineseOn, {0xD6, 0xD0, 0xA8, 0xA6}})},
        Conversion{"BackToATableAfterGbk", Model({{"cp437", 0}}, TwoByteMode::kGbk), "中½\n",
                   Join({kChineseOn, {0xD6, 0xD0}, kChineseOff, Table(0), {0xAB}, Ascii("\n")})},
        Conversion{"UnlistedPagesTakeTheCommonNumbers", WithoutListedPages(), "Ж",
                   Join({kChineseOff, Table(17), {0x86}})}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(TextEncoderState, APieceGoesOnInTheTableTheLastOneLeft) {
  const PrinterProfile model = kGreekAndCyrillic;
  TextEncoderState state;
  EXPECT_EQ(EncodeText("Мир", model, state, UnprintableCharacter::kRefuse).bytes,
            Join({Table(17), {0x8C, 0xA8, 0xE0}}));
  EXPECT_EQ(state.escT, 17);
  EXPECT_EQ(EncodeText("Ж", model, state, UnprintableCharacter::kRefuse).bytes, (Bytes{0x86}));
}

struct Refusal {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }
  const char* name;
  std::string text;
  std::size_t byteOffset;
  std::size_t characterIndex;
  char32_t character;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, GiveNoBytesThePlaceAndLeaveTheStateAlone) {
  const Refusal& r = GetParam();
  TextEncoderState state{16, false};
  const EncodedText encoded =
      EncodeText(r.text, Model({{"cp437", 0}, {"wpc1252", 16}}), state, UnprintableCharacter::kRefuse);
  ASSERT_TRUE(encoded.problem.has_value());
  EXPECT_TRUE(encoded.bytes.empty());
  EXPECT_EQ(encoded.problem->byteOffset, r.byteOffset);
  EXPECT_EQ(encoded.problem->characterIndex, r.characterIndex);
  EXPECT_EQ(encoded.problem->character, r.character);
  EXPECT_EQ(state.escT, 16);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(Refusal{"ChineseNoTableHolds", "ab\nç€中d", 8, 5, U'中'},
                      Refusal{"CyrillicAfterASwitch", "é ½ Ж", 6, 4, U'Ж'},
                      Refusal{"StrayByte", "é\xFFx", 2, 1, U'\uFFFD'},
                      Refusal{"CutShort", "ok\xE4\xB8", 2, 2, U'\uFFFD'},
                      Refusal{"Surrogate", "\xED\xA0\x80", 0, 0, U'\uFFFD'}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(Unprintable, ReplaceSendsAQuestionMark) {
  TextEncoderState state;
  const EncodedText encoded = EncodeText("a中b", Model({{"cp437", 0}}), state, UnprintableCharacter::kReplace);
  ASSERT_FALSE(encoded.problem.has_value());
  EXPECT_EQ(encoded.bytes, Ascii("a?b"));
}

// ESC * 33 with the given number of columns, three bytes each.
std::size_t PictureLength(int columns) { return 5 + static_cast<std::size_t>(columns) * 3; }

TEST(Unprintable, DrawnAsAPictureOneCellWideInTheLine) {
  const PrinterProfile model = Model({{"cp437", 0}});
  TextEncoderState state;
  // A wide character takes two 12-dot cells, a narrow one one.
  const EncodedText encoded = EncodeText("a中b✓c\n", model, state, UnprintableCharacter::kDrawAsPicture);
  ASSERT_FALSE(encoded.problem.has_value());
  const Bytes& b = encoded.bytes;
  ASSERT_EQ(b.size(), 1 + PictureLength(24) + 1 + PictureLength(12) + 2);
  EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 6), (Bytes{0x1B, 0x2A, 33, 24, 0}));
  const std::size_t check = 1 + PictureLength(24) + 1;
  EXPECT_EQ(Bytes(b.begin() + check, b.begin() + check + 5), (Bytes{0x1B, 0x2A, 33, 12, 0}));

  vprinter::PrinterConfig config;
  config.recordCells = true;
  config.chineseMode = false;
  const vprinter::RenderResult rendered = vprinter::Render(b, config);
  ASSERT_EQ(rendered.pages.size(), 1u);
  std::u32string printed;
  int x = -1;
  std::vector<int> gaps;  // dots between the printed characters, where the pictures are
  for (const vprinter::PlacedCell& cell : rendered.cells) {
    if (cell.character == 0) continue;
    printed.push_back(cell.character);
    if (x >= 0) gaps.push_back(cell.x - x);
    x = cell.x + cell.width;
  }
  EXPECT_EQ(printed, U"abc");
  EXPECT_EQ(gaps, (std::vector<int>{24, 12}));
  // The pictures have ink where they stand, on the characters' line.
  const vprinter::Page& page = rendered.pages.front();
  int ink = 0;
  for (int y = 0; y < 24; ++y) {
    for (int dx = 12; dx < 36; ++dx) ink += page.Dot(dx, y) ? 1 : 0;
  }
  EXPECT_GT(ink, 20);
}

TEST(Unprintable, RefusedWhenNoFontHasTheCharacter) {
  TextEncoderState state;
  // A private-use character: no font of the system draws it.
  const EncodedText encoded =
      EncodeText("a\xEE\x80\x80", Model({{"cp437", 0}}), state, UnprintableCharacter::kDrawAsPicture);
  ASSERT_TRUE(encoded.problem.has_value());
  EXPECT_EQ(encoded.problem->byteOffset, 1u);
}

struct Forced {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const Forced& c, std::ostream* out) { *out << c.table; }
  const char* table;
  std::string text;
  Bytes expected;
};

class OneTable : public ::testing::TestWithParam<Forced> {};

TEST_P(OneTable, SelectsTheTableFirstAndReadsBack) {
  const Forced& f = GetParam();
  const PrinterProfile model = Model({{"cp437", 0}}, TwoByteMode::kGbk);
  TextEncoderState state;
  const std::optional<EncodedText> encoded = EncodeTextInTable(f.text, f.table, model, state, UnprintableCharacter::kRefuse);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_FALSE(encoded->problem.has_value());
  EXPECT_EQ(encoded->bytes, f.expected);
  EXPECT_EQ(ReadBack(encoded->bytes, model), WithoutLineEnds(CodePoints(f.text)));
  // Selected now: the next piece needs no selection.
  EXPECT_EQ(EncodeTextInTable("x", f.table, model, state, UnprintableCharacter::kRefuse)->bytes, Ascii("x"));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, OneTable,
    ::testing::Values(Forced{"cp858", "5 €\n", Join({kChineseOff, Table(19), Ascii("5 "), {0xD5}, Ascii("\n")})},
                      Forced{"CP1252", "ok", Join({kChineseOff, Table(16), Ascii("ok")})},
                      Forced{"katakana", "─ｱ", Join({kChineseOff, Table(1), {0x95, 0xB1}})},
                      Forced{"gb18030", "中 é", Join({kChineseOn, {0xD6, 0xD0, 0x20, 0xA8, 0xA6}})}),
    [](const auto& named) { return std::string(named.param.table); });

TEST(OneTable, UnknownNamesAreNotTables) {
  TextEncoderState state;
  EXPECT_FALSE(EncodeTextInTable("x", "utf-8", Model({}), state, UnprintableCharacter::kRefuse).has_value());
  EXPECT_FALSE(EncodeTextInTable("x", "", Model({}), state, UnprintableCharacter::kRefuse).has_value());
}

// Every character of every table: the virtual printer reads each table's
// bytes back as the characters the encoder put there.
TEST(CodePageTable, EveryPageReadsBackThroughTheVirtualPrinter) {
  for (const text::CodePage& page : text::kCodePages) {
    SCOPED_TRACE(std::string(page.name));
    ASSERT_GE(page.commonEscT, 0);
    ASSERT_EQ(text::CommonCodePage(page.commonEscT), &page);
    ASSERT_EQ(text::FindCodePage(page.name), &page);
    const PrinterProfile model = Model({{std::string(page.name), page.commonEscT}});
    // Every byte 0xA0..0xFF the virtual printer knows, sent as the text.
    vprinter::PrinterConfig config;
    config.recordCells = true;
    config.chineseMode = false;
    Bytes all = Table(static_cast<std::uint8_t>(page.commonEscT));
    for (int b = 0xA0; b <= 0xFF; ++b) all.push_back(static_cast<std::uint8_t>(b));
    std::string utf8;
    for (const vprinter::PlacedCell& cell : vprinter::Render(all, config).cells) {
      const char32_t c = cell.character;
      if (c == 0xFFFD || c < 0xA0) continue;  // a hole in the table
      if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
      } else {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      }
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    ASSERT_GT(utf8.size(), 40u);
    TextEncoderState state;
    const EncodedText encoded = EncodeText(utf8, model, state, UnprintableCharacter::kRefuse);
    ASSERT_FALSE(encoded.problem.has_value()) << "U+" << std::hex << static_cast<unsigned>(encoded.problem->character);
    EXPECT_EQ(ReadBack(encoded.bytes, model), CodePoints(utf8));
  }
}

}  // namespace
}  // namespace pelcor
