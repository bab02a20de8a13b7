#pragma once

// The command's view of the library's text conversion (ZqEncodeText): the
// encodings by the names users type, and refusals as line and column.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelcor.h"

namespace pelcor_cli {

// A table the user names: GB18030 in Chinese mode, or a single-byte code
// page chosen with ESC t.
struct TextEncoding {
  std::string_view name;  // as the library lists it: "gb18030", "cp437", ...
  int codePage;           // the ESC t number; -1 for Chinese mode
};

// The encoding by its name (case does not matter); nullopt when unknown.
std::optional<TextEncoding> FindTextEncoding(std::string_view name);
// Every name FindTextEncoding knows, for help texts.
std::vector<std::string_view> TextEncodingNames();

// The commands that put the printer into the encoding: FS & for Chinese
// mode; FS . (Chinese mode off) and ESC t n for a code page.
std::vector<std::uint8_t> SelectEncodingCommands(const TextEncoding& encoding);

// Where a text cannot be converted: line and column (both from 1, columns
// counted in characters), and why.
struct TextProblem {
  int line = 0;
  int column = 0;
  std::string message;
};

struct EncodedText {
  std::vector<std::uint8_t> bytes;
  std::optional<TextProblem> problem;  // set: nothing may be printed
};

// Converts UTF-8 text into the encoding, taken as selected already. Bytes
// that are not UTF-8 are always a problem; a character the encoding lacks
// is one unless `replace`, which prints "?" in its place.
EncodedText EncodeText(std::string_view utf8, const TextEncoding& encoding, bool replace);

// Converts UTF-8 text with the tables of the link's printer model, going on
// from `state` (the table the bytes before left in force) and bringing it up
// to date.
EncodedText EncodeTextForPrinter(ZqLink* link, std::string_view utf8, bool replace, ZqTextState& state);

}  // namespace pelcor_cli
