#include "actions/hex_text.h"

namespace zqravelo::actions {

namespace {

// The value 0..15 of a hex digit, or -1 for any other byte (non-ASCII bytes
// of Chinese text included).
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::size_t HexTextToBytes(std::string_view text, std::uint8_t* out) {
  const std::size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);

  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const int high = HexValue(text[i]);
    ++i;
    if (high < 0) continue;            // separator before a pair: skip it
    if (i == text.size()) break;       // a lone last digit is dropped
    const int low = HexValue(text[i]);
    if (low < 0) break;                // a separator inside a pair ends it all
    out[count++] = static_cast<std::uint8_t>(high * 16 + low);
    ++i;
  }
  return count;
}

}  // namespace zqravelo::actions
