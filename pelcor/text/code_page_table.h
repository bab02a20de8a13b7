#pragma once

// The project's one table of the single-byte character tables printers
// select with ESC t: each by the project's name, the charset glibc's iconv
// converts it with, or, where iconv has none, the table's upper half here.
// Header only, so that the virtual printer reads the same table without
// linking the library.
#include <cstddef>
#include <string_view>

namespace pelcor::text {

// The characters of bytes 0x80..0xFF of a table iconv does not know; 0 where
// the table has no character this project knows for certain.
using UpperHalf = char32_t[128];

struct CodePage {
  std::string_view name;       // the project's name, lowercase: "cp858"
  std::string_view iconvName;  // empty: `ownUpperHalf` holds the table
  int commonEscT;              // the ESC t number most printers give it; -1: none
  const UpperHalf* ownUpperHalf = nullptr;
  std::string_view otherName = {};  // accepted as well ("cp1252" for "wpc1252")
};

// The katakana table (ESC t 1): the half-width katakana of JIS X 0201 at
// 0xA1..0xDF, and below them the block and line drawing characters receipt
// programs draw bars and rules with (0x95 is the horizontal line).
inline constexpr UpperHalf kKatakanaUpperHalf = {
    // 0x80..0x8F: lower blocks growing upwards, then left blocks shrinking, and a cross.
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588,
    0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589, 0x253C,
    // 0x90..0x9F: tees, the upper and right eighths, lines and corners.
    0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500, 0x2502, 0x2595,
    0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F,
    // 0xA0 is a hole; 0xA1..0xDF are U+FF61..U+FF9F in order.
    0, 0xFF61, 0xFF62, 0xFF63, 0xFF64, 0xFF65, 0xFF66, 0xFF67,
    0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F,
    0xFF70, 0xFF71, 0xFF72, 0xFF73, 0xFF74, 0xFF75, 0xFF76, 0xFF77,
    0xFF78, 0xFF79, 0xFF7A, 0xFF7B, 0xFF7C, 0xFF7D, 0xFF7E, 0xFF7F,
    0xFF80, 0xFF81, 0xFF82, 0xFF83, 0xFF84, 0xFF85, 0xFF86, 0xFF87,
    0xFF88, 0xFF89, 0xFF8A, 0xFF8B, 0xFF8C, 0xFF8D, 0xFF8E, 0xFF8F,
    0xFF90, 0xFF91, 0xFF92, 0xFF93, 0xFF94, 0xFF95, 0xFF96, 0xFF97,
    0xFF98, 0xFF99, 0xFF9A, 0xFF9B, 0xFF9C, 0xFF9D, 0xFF9E, 0xFF9F,
    // 0xE0..0xFF: symbols whose forms differ between printers; left out
    // so that nothing is sent that could print as something else.
};

// In the order help texts list them. The ESC t numbers are the common
// numbering; a profile that lists its pages gives its own.
inline constexpr CodePage kCodePages[] = {
    {"cp437", "CP437", 0},
    {"katakana", "", 1, &kKatakanaUpperHalf},
    {"cp850", "CP850", 2},
    {"cp860", "CP860", 3},
    {"cp863", "CP863", 4},
    {"cp865", "CP865", 5},
    {"cp851", "CP851", 11},
    {"cp857", "CP857", 13},
    {"cp737", "CP737", 14},
    {"iso8859-7", "ISO-8859-7", 15},
    {"wpc1252", "CP1252", 16, nullptr, "cp1252"},
    {"cp866", "CP866", 17},
    {"cp852", "CP852", 18},
    {"cp858", "CP858", 19},
    {"cp775", "CP775", 33},
    {"cp855", "CP855", 34},
    {"cp861", "CP861", 35},
    {"cp862", "CP862", 36},
    {"cp864", "CP864", 37},
    {"cp869", "CP869", 38},
    {"iso8859-2", "ISO-8859-2", 39},
    {"iso8859-15", "ISO-8859-15", 40},
    {"cp1125", "CP1125", 44},
    {"cp1250", "CP1250", 45},
    {"cp1251", "CP1251", 46},
    {"cp1253", "CP1253", 47},
    {"cp1254", "CP1254", 48},
    {"cp1255", "CP1255", 49},
    {"cp1256", "CP1256", 50},
    {"cp1257", "CP1257", 51},
    {"cp1258", "CP1258", 52},
    {"kz1048", "RK1048", 53, nullptr, "rk1048"},
};

constexpr bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The table by its name or other name, case not mattering; null if none.
constexpr const CodePage* FindCodePage(std::string_view name) {
  for (const CodePage& page : kCodePages) {
    if (SameNameIgnoringCase(page.name, name) || (!page.otherName.empty() && SameNameIgnoringCase(page.otherName, name))) {
      return &page;
    }
  }
  return nullptr;
}

// The table ESC t `number` selects in the common numbering; null if none.
constexpr const CodePage* CommonCodePage(int number) {
  for (const CodePage& page : kCodePages) {
    if (page.commonEscT == number) return &page;
  }
  return nullptr;
}

}  // namespace pelcor::text
