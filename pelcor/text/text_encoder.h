#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "profiles/printer_profile.h"

namespace pelcor {

// What to do with a character that no table of the printer holds.
// kReplace prints '?' in its place, as the command's --replace always has.
enum class UnprintableCharacter { kRefuse, kDrawAsPicture, kReplace };

// Where a text could not be converted, counted from the start of the text.
struct TextProblem {
  std::size_t byteOffset = 0;      // of the character's first UTF-8 byte
  std::size_t characterIndex = 0;  // in code points
  char32_t character = 0;          // U+FFFD for bytes that are not UTF-8
};

// The printer's table as the bytes sent so far have left it, so that a text
// printed in pieces (a table's cells) switches tables only when it must.
struct TextEncoderState {
  int escT = -1;          // the table ESC t selected last; -1: not known
  bool twoByte = false;   // FS & is in force
};

struct EncodedText {
  std::vector<std::uint8_t> bytes;     // the text and the switches it needs
  std::optional<TextProblem> problem;  // set: bytes is empty, nothing may go out
};

// Converts UTF-8 text into the bytes `profile`'s printer prints it from:
// each character in a table the printer has (ESC t switches where one table
// cannot hold them all, FS & / FS . around two-byte characters), line ends
// kept as they are. `state` is read and brought up to date.
EncodedText EncodeText(std::string_view utf8, const PrinterProfile& profile,
                       TextEncoderState& state, UnprintableCharacter unprintable);

// The name of the two-byte table a caller can force: GB 18030 in the
// printer's Chinese mode (FS &).
inline constexpr std::string_view kChineseTableName = "gb18030";

// Converts the whole text into one table the caller names (a page of
// text/code_page_table.h, by any case, or kChineseTableName), as a user who
// knows the printer's table asks: the table is selected before the text
// (FS . and ESC t n, or FS &) unless `state` says it is in force already,
// even when the text needs no character beyond ASCII. ESC t takes the
// profile's number for the page, else the common one. nullopt when there is
// no such table or this system's iconv lacks it.
std::optional<EncodedText> EncodeTextInTable(std::string_view utf8, std::string_view tableName,
                                             const PrinterProfile& profile, TextEncoderState& state,
                                             UnprintableCharacter unprintable);

}  // namespace pelcor
