// libFuzzer harness for HexTextToBytes: any text, typed or pasted, must
// convert within its documented buffer and agree with a plain reading of the
// pairing rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "actions/hex_text.h"

namespace {

// The digit's value from its place in a table of both cases; -1 otherwise.
int Nibble(unsigned char c) {
  static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  const std::size_t at = kDigits.find(static_cast<char>(c));
  if (c == 0 || at == std::string_view::npos) return -1;
  return static_cast<int>(at < 16 ? at : at - 6);
}

// The rules read directly: skip separators; a digit needs a digit right after
// it, else the conversion ends (a last lone digit is dropped too).
std::vector<std::uint8_t> Reference(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (Nibble(static_cast<unsigned char>(text[i])) < 0) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || Nibble(static_cast<unsigned char>(text[i + 1])) < 0) break;
    out.push_back(static_cast<std::uint8_t>(Nibble(static_cast<unsigned char>(text[i])) * 16 +
                                            Nibble(static_cast<unsigned char>(text[i + 1]))));
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The converter reads up to the first NUL, as a C string would end there.
  const std::size_t nul = text.find('\0');
  const std::string_view visible = nul == std::string_view::npos ? text : text.substr(0, nul);

  // A heap block of exactly the documented size for the text it reads:
  // AddressSanitizer reports any write past it.
  const std::size_t capacity = zqravelo::actions::HexBufferSize(visible.size());
  auto out = std::make_unique<std::uint8_t[]>(capacity);
  std::memset(out.get(), 0xEE, capacity);
  const std::size_t count = zqravelo::actions::HexTextToBytes(text, out.get());

  if (count > visible.size() / 2) std::abort();
  for (std::size_t i = count; i < capacity; ++i) {
    if (out[i] != 0xEE) std::abort();  // written past the bytes it reports
  }
  const std::vector<std::uint8_t> expected = Reference(visible);
  if (expected.size() != count || !std::equal(expected.begin(), expected.end(), out.get())) std::abort();
  return 0;
}
