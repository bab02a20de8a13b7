// Characters measured in printer cells, and UTF-8 read safely.
#include <gtest/gtest.h>

#include "layout/cell_width.h"

namespace pelcor::layout {
namespace {

struct WidthCase {
  char32_t character;
  int cells;
};

TEST(CellWidth, CharactersTakeTheirCells) {
  const WidthCase cases[] = {
      {U'A', 1},      {U' ', 1},       {U'é', 1},       {U'─', 1},       // Latin, box drawing
      {U'中', 2},     {U'한', 2},      {U'カ', 2},      {U'\u3000', 2},  // CJK, Hangul, kana, ideographic space
      {U'Ａ', 2},     {U'ｶ', 1},       {U'\u0301', 0},  {U'\u20DD', 0},  // full- and half-width forms, marks
      {U'\x07', 0},   {U'\u0085', 0},  {U'\U00020000', 2}, {U'\U0001F600', 2},
      {U'\u9FFF', 2}, {U'\U0010FFFD', 1},
  };
  // The streamed character is cast to unsigned and shown in hex, so a failing row can be found by
  // its code point, even for controls and combining marks.
  for (const WidthCase& c : cases) EXPECT_EQ(CellsOf(c.character), c.cells) << std::hex << static_cast<unsigned>(c.character);
}

TEST(CellWidth, TextCellsAddUpItsCharacters) {
  // "Total " is 6 cells, the two Chinese characters 4, the space 1 and the e 1. The combining
  // accent adds 0, so the sum is 12.
  EXPECT_EQ(CellsOf("Total 中文 e\u0301"), 6 + 4 + 1 + 1);
  EXPECT_EQ(CellsOf(""), 0);
}

TEST(CellWidth, MalformedBytesAreReadOneAtATimeAsReplacement) {
  // After the valid 中, the cut-off F0 9F 98 gives three replacements, the surrogate ED A0 80 three
  // and the overlong C0 AF two, which makes eight.
  const std::string bytes = "a\xC3(\xE4\xB8\xAD\xF0\x9F\x98\xED\xA0\x80\xC0\xAF";
  std::size_t at = 0;
  std::u32string read;
  while (at < bytes.size()) read += NextCharacter(bytes, at);
  EXPECT_EQ(read, U"a\uFFFD(中\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_FALSE(IsWellFormedUtf8(bytes));
  // A U+FFFD correctly encoded in the input is ordinary text, so finding that character does not
  // prove the bytes were malformed.
  EXPECT_TRUE(IsWellFormedUtf8("中文 \uFFFD ok"));
}

TEST(CellWidth, Utf8RoundTrips) {
  for (char32_t c : {U'a', U'é', U'中', U'\U0001F600', U'\U0010FFFF'}) {
    std::string utf8;
    AppendUtf8(utf8, c);
    std::size_t at = 0;
    EXPECT_EQ(NextCharacter(utf8, at), c);
    // The position must end just past the sequence, or the next read would start inside it.
    EXPECT_EQ(at, utf8.size());
  }
}

}  // namespace
}  // namespace pelcor::layout
