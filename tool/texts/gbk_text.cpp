#include "texts/gbk_text.h"

#include <iconv.h>

#include <QList>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace zqravelo {

namespace {

// One iconv conversion descriptor, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of in as it can into out; advances both. Returns
  // false with errno set when it stops at a byte sequence it cannot take.
  bool Convert(char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
    return iconv(cd_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  }

 private:
  iconv_t cd_;
};

constexpr char kUnmappable = '?';

// The GBK bytes of one character that is not ASCII.
std::string GbkOfCharacter(Converter& toGbk, char32_t character) {
  std::array<char, 4> utf32le = {
      static_cast<char>(character & 0xFF), static_cast<char>((character >> 8) & 0xFF),
      static_cast<char>((character >> 16) & 0xFF), static_cast<char>((character >> 24) & 0xFF)};
  std::array<char, 8> gbk{};
  char* in = utf32le.data();
  std::size_t inLeft = utf32le.size();
  char* out = gbk.data();
  std::size_t outLeft = gbk.size();
  if (!toGbk.Convert(in, inLeft, out, outLeft) || inLeft != 0) return std::string(1, kUnmappable);
  std::string bytes(gbk.data(), gbk.size() - outLeft);
  // A second byte in 40..7E would read as an ASCII letter or sign.
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) bytes[i] = bytes[0];
  }
  return bytes;
}

// Appends the UTF-8 form of a Latin-1 byte.
void AppendLatin1(std::string& utf8, unsigned char byte) {
  if (byte < 0x80) {
    utf8.push_back(static_cast<char>(byte));
    return;
  }
  utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
  utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

}  // namespace

std::string CommandTextBytes(const QString& text) {
  Converter toGbk("GBK", "UTF-32LE");
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
  for (const char32_t character : text.toUcs4()) {
    if (character < 0x80) {
      bytes.push_back(static_cast<char>(character));
    } else {
      bytes += GbkOfCharacter(toGbk, character);
    }
  }
  return bytes;
}

QString PrinterBytesToText(std::string_view bytes) {
  Converter fromGbk("UTF-8", "GBK");
  std::vector<char> input(bytes.begin(), bytes.end());
  // A GBK character of two bytes becomes at most three bytes of UTF-8, a
  // single byte at most two.
  std::string utf8(bytes.size() * 2 + 4, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = utf8.data();
  std::size_t outLeft = utf8.size();
  while (inLeft > 0) {
    if (fromGbk.Convert(in, inLeft, out, outLeft)) break;
    if (errno != EILSEQ && errno != EINVAL) throw std::runtime_error("iconv failed");
    // Not GBK here: show this byte as Latin-1 and go on after it.
    std::string fallback;
    AppendLatin1(fallback, static_cast<unsigned char>(*in));
    for (const char c : fallback) {
      *out++ = c;
      --outLeft;
    }
    ++in;
    --inLeft;
  }
  utf8.resize(utf8.size() - outLeft);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace zqravelo
