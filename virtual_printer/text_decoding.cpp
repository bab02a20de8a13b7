#include "text_decoding.h"

#include <iconv.h>

namespace vprinter {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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
    found = converters_.emplace(charset, static_cast<void*>(iconv_open("UTF-32LE", charset.c_str()))).first;
  }
  const auto cd = static_cast<iconv_t>(found->second);
  if (cd == kNoConverter) return kReplacement;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char in[4] = {};
  for (std::size_t i = 0; i < length && i < sizeof in; ++i) in[i] = bytes[i];
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = length;
  std::size_t outLeft = sizeof out;
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (done == static_cast<std::size_t>(-1) || outLeft != 4) return kReplacement;
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

std::string CodePageName(int table) {
  switch (table) {
    case 0: return "CP437";
    case 1: return "SHIFT_JIS";  // katakana half of JIS X 0201
    case 2: return "CP850";
    case 3: return "CP860";
    case 4: return "CP863";
    case 5: return "CP865";
    case 16: return "CP1252";
    case 17: return "CP866";
    case 18: return "CP852";
    case 19: return "CP858";
    case 21: return "CP874";
    case 33: return "CP775";
    case 34: return "CP855";
    case 35: return "CP857";
    case 36: return "CP862";
    case 37: return "CP864";
    case 45: return "CP1250";
    case 46: return "CP1251";
    case 47: return "CP1253";
    case 48: return "CP1254";
    case 49: return "CP1255";
    case 50: return "CP1256";
    case 51: return "CP1257";
    case 52: return "CP1258";
    default: return {};
  }
}

const TextDecoder::Table& TextDecoder::OneByteTable(int table) {
  auto found = tables_.find(table);
  if (found != tables_.end()) return found->second;
  std::string name = CodePageName(table);
  if (name.empty()) name = "CP437";
  Table chars{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x80) {
      chars[byte] = static_cast<char32_t>(byte);
      continue;
    }
    const char in = static_cast<char>(byte);
    chars[byte] = Convert(name, &in, 1);
  }
  return tables_.emplace(table, chars).first->second;
}

char32_t TextDecoder::OneByte(int table, std::uint8_t byte) { return OneByteTable(table)[byte]; }

char32_t TextDecoder::TwoByte(std::uint8_t lead, std::uint8_t trail) {
  const auto key = static_cast<std::uint16_t>((lead << 8) | trail);
  auto found = gbk_.find(key);
  if (found != gbk_.end()) return found->second;
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  const char32_t c = Convert("GBK", pair, 2);
  gbk_.emplace(key, c);
  return c;
}

}  // namespace vprinter
