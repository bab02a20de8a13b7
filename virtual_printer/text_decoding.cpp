/*
 * Turns printer bytes into code points and caches the results at two levels. OneByte fills a whole
 * table of 256 characters on first use, and TwoByte remembers single GBK pairs. Both go through
 * Convert where iconv is needed, which keeps one open converter per charset until the decoder is
 * destroyed. The caches and converters change on lookup without a lock, so threads must not share
 * a decoder unguarded.
 */
#include "text_decoding.h"

#include <iconv.h>

#include "pelcor/text/code_page_table.h"

namespace vprinter {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// What iconv_open returns on failure.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

TextDecoder::~TextDecoder() {
  for (auto& [name, cd] : converters_) {
    if (static_cast<iconv_t>(cd) != kNoConverter) iconv_close(static_cast<iconv_t>(cd));
  }
}

// kReplacement when iconv has no such charset or refuses the bytes.
char32_t TextDecoder::Convert(const std::string& charset, const char* bytes, std::size_t length) {
  auto found = converters_.find(charset);
  if (found == converters_.end()) {
    // A failed open is stored too, so an unsupported charset is not tried again for every
    // character. UTF-32LE names its byte order, so iconv puts no byte order mark before the
    // character.
    found = converters_.emplace(charset, static_cast<void*>(iconv_open("UTF-32LE", charset.c_str()))).first;
  }
  const auto cd = static_cast<iconv_t>(found->second);
  if (cd == kNoConverter) return kReplacement;
  // The converter is reused, and an earlier failed call may have left it in the middle of a
  // character.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  // A writable copy, since iconv takes a non-const pointer. `length` must not exceed 4; the
  // callers here pass 1 or 2.
  char in[4] = {};
  for (std::size_t i = 0; i < length && i < sizeof in; ++i) in[i] = bytes[i];
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = length;
  std::size_t outLeft = sizeof out;
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Tables with combining marks (CP1255, CP1258) hold a letter back to see
  // whether a mark follows: flushed, it comes out alone.
  if (done != static_cast<std::size_t>(-1)) done = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  // The buffer has room for two code points, so exactly one leaves 4 bytes: none would leave 8,
  // two would leave 0.
  if (done == static_cast<std::size_t>(-1) || outLeft != 4) return kReplacement;
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

std::string CodePageName(int table) {
  const pelcor::text::CodePage* page = pelcor::text::CommonCodePage(table);
  return page == nullptr ? std::string() : std::string(page->name);
}

// The reference stays valid as more tables are added, because unordered_map does not move its
// elements. An unknown table is stored under the number asked for.
const TextDecoder::Table& TextDecoder::OneByteTable(int table) {
  auto found = tables_.find(table);
  if (found != tables_.end()) return found->second;
  const pelcor::text::CodePage* page = pelcor::text::CommonCodePage(table);
  if (page == nullptr) page = pelcor::text::CommonCodePage(0);  // an unknown table reads as the first
  Table chars{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x80) {
      chars[byte] = static_cast<char32_t>(byte);
    } else if (page->ownUpperHalf != nullptr) {
      // The chart covers the upper half only: byte 0xA4 is entry 0x24. A 0 there marks a position
      // without a character.
      const char32_t c = (*page->ownUpperHalf)[byte - 0x80];
      chars[byte] = c == 0 ? kReplacement : c;
    } else {
      const char in = static_cast<char>(byte);
      chars[byte] = Convert(std::string(page->iconvName), &in, 1);
    }
  }
  return tables_.emplace(table, chars).first->second;
}

char32_t TextDecoder::OneByte(int table, std::uint8_t byte) { return OneByteTable(table)[byte]; }

char32_t TextDecoder::TwoByte(std::uint8_t lead, std::uint8_t trail) {
  // Bytes 0xB0 and 0xA1 make key 0xB0A1. Pairs that GBK lacks are kept as well, so they are not
  // converted again.
  const auto key = static_cast<std::uint16_t>((lead << 8) | trail);
  auto found = gbk_.find(key);
  if (found != gbk_.end()) return found->second;
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const char32_t c = Convert("GBK", pair, 2);
  gbk_.emplace(key, c);
  return c;
}

}  // namespace vprinter
