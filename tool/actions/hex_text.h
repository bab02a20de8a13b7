#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Hand-typed hexadecimal commands. This file needs nothing of the printer
// library, so the fuzz harness builds it on its own.

namespace zqravelo::actions {

// The buffer size HexTextToBytes needs for a text of textLength bytes:
// (textLength / 2) + 2. Every byte produced uses at least two characters.
constexpr std::size_t HexBufferSize(std::size_t textLength) { return textLength / 2 + 2; }

// Converts typed hexadecimal text to bytes and returns how many it wrote to
// out. The text ends at its first NUL (or at its end). Digits go in pairs,
// high nibble first; anything that is not a hex digit is a separator and is
// skipped before a pair; a pair broken by a separator, or a lone last digit,
// ends the conversion with the bytes made so far. out must hold at least
// HexBufferSize(text.size()) bytes; at most text.size() / 2 are written.
std::size_t HexTextToBytes(std::string_view text, std::uint8_t* out);

}  // namespace zqravelo::actions
