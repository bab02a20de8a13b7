/*
 * Measures UTF-8 text in printer cells and turns characters into UTF-8 bytes and back. The text
 * form of CellsOf walks its input with NextCharacter and adds up the width of each character,
 * found by a range test or by a binary search of a sorted table. IsWellFormedUtf8 uses the same
 * decoder. Each call of it moves the position by at least one byte, so these loops end on any
 * input.
 */
#include "layout/cell_width.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace pelcor::layout {
namespace {

struct CellRange {
  char32_t first;
  char32_t last;
  int cells;
};

// Sorted and disjoint; made by make_cell_width_table.py.
constexpr CellRange kCellRanges[] = {
#include "layout/cell_width_table.inc"
};

}  // namespace

int CellsOf(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return 1;  // printable ASCII, most of any receipt
  if (IsControl(character)) return 0;
  const auto* end = std::end(kCellRanges);
  // Finds the first range that starts after the character, so only the one before it can hold the
  // character. A character below the first range or in a gap between two takes 1 cell.
  const auto* range = std::upper_bound(std::begin(kCellRanges), end, character,
                                       [](char32_t c, const CellRange& r) { return c < r.first; });
  if (range == std::begin(kCellRanges)) return 1;
  --range;
  return character <= range->last ? range->cells : 1;
}

int CellsOf(std::string_view utf8) {
  int cells = 0;
  for (std::size_t at = 0; at < utf8.size();) cells += CellsOf(NextCharacter(utf8, at));
  return cells;
}

// `at` must be below utf8.size(), since the lead byte is read unchecked. E2 82 AC goes 0x2, 0x82,
// 0x20AC, and `at` moves by 3.
char32_t NextCharacter(std::string_view utf8, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
  const std::uint8_t lead = byte(at);
  int length = 0;
  char32_t value = 0;
  // The least value that needs this length: E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    ++at;
    return 0xFFFD;
  }
  if (at + length > utf8.size()) {
    ++at;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return value;
}

bool IsWellFormedUtf8(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    // A U+FFFD really written in the text decodes to the same value as an error, so the bytes tell
    // them apart.
    if (NextCharacter(utf8, at) == 0xFFFD && utf8.substr(start, at - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace pelcor::layout
