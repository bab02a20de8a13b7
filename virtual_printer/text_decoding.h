#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vprinter {

// The project's name of the character table that ESC t n selects, in the
// common numbering of the library's table (pelcor/text/code_page_table.h);
// empty for a table this printer does not have.
std::string CodePageName(int table);

// Turns printer bytes into Unicode code points: the one-byte tables of
// ESC t as the library's code-page table gives them (through glibc's iconv,
// or the table's own chart), and GBK for the two-byte characters of Chinese
// mode. Each table is converted once and kept.
class TextDecoder {
 public:
  TextDecoder() = default;
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // The character of byte 0x20..0xFF in the table; U+FFFD when the table
  // has none there (an unknown table reads as PC437).
  char32_t OneByte(int table, std::uint8_t byte);
  // The character of a GBK pair; U+FFFD when GBK has none.
  char32_t TwoByte(std::uint8_t lead, std::uint8_t trail);

 private:
  using Table = std::array<char32_t, 256>;
  const Table& OneByteTable(int table);
  // One character from `charset` to UTF-32, through a converter opened once.
  char32_t Convert(const std::string& charset, const char* bytes, std::size_t length);

  std::unordered_map<int, Table> tables_;
  std::unordered_map<std::uint16_t, char32_t> gbk_;
  std::unordered_map<std::string, void*> converters_;  // iconv_t by charset
};

// GBK's lead and trail byte ranges.
constexpr bool IsGbkLead(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool IsGbkTrail(std::uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace vprinter
