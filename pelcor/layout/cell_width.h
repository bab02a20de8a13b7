#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelcor::layout {

// The character cells of a receipt printer's line that a character takes
// at normal size: 2 for wide and full-width characters (East Asian Width W
// and F), 0 for combining marks, which the printer overprints on the
// character before them, and for control characters, 1 for everything else.
int CellsOf(char32_t character);

// The cells of a whole UTF-8 text at normal size.
int CellsOf(std::string_view utf8);

// The character that starts at `at` in `utf8`; `at` moves past it. A byte
// that does not start a well-formed UTF-8 sequence (overlong, surrogate,
// beyond U+10FFFF, cut short) is read as U+FFFD and skipped on its own, so
// that any input can be measured.
char32_t NextCharacter(std::string_view utf8, std::size_t& at);

// True when every byte of `utf8` belongs to a well-formed character.
bool IsWellFormedUtf8(std::string_view utf8);

void AppendUtf8(std::string& out, char32_t character);

inline bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace pelcor::layout
