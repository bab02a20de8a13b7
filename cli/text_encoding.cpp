// Text goes through iconv: the code-page tables are glibc's, not ours.
#include "text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "escpos_bytes.h"

namespace pelcor_cli {

namespace {

// The ESC t numbers of the common ESC/POS code-page table.
constexpr TextEncoding kEncodings[] = {
    {"gb18030", "GB18030", -1},     {"cp437", "CP437", 0},          {"cp850", "CP850", 2},
    {"cp860", "CP860", 3},          {"cp863", "CP863", 4},          {"cp865", "CP865", 5},
    {"cp857", "CP857", 13},         {"cp737", "CP737", 14},         {"iso8859-7", "ISO-8859-7", 15},
    {"cp1252", "CP1252", 16},       {"cp866", "CP866", 17},         {"cp852", "CP852", 18},
    {"cp858", "CP858", 19},         {"cp775", "CP775", 33},         {"cp855", "CP855", 34},
    {"cp861", "CP861", 35},         {"cp862", "CP862", 36},         {"cp864", "CP864", 37},
    {"cp869", "CP869", 38},         {"iso8859-2", "ISO-8859-2", 39}, {"iso8859-15", "ISO-8859-15", 40},
    {"cp1250", "CP1250", 45},       {"cp1251", "CP1251", 46},       {"cp1253", "CP1253", 47},
    {"cp1254", "CP1254", 48},       {"cp1255", "CP1255", 49},       {"cp1256", "CP1256", 50},
    {"cp1257", "CP1257", 51},       {"cp1258", "CP1258", 52},
};

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at text[at] and its code
// point; 0 when the bytes there are not UTF-8 (stray continuation bytes,
// overlong forms, surrogates, beyond U+10FFFF, cut short).
int DecodeCharacter(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < static_cast<std::size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(byte)) return 0;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

// Line and column (from 1, in characters) of the byte offset `at`.
TextProblem ProblemAt(std::string_view text, std::size_t at, std::string message) {
  TextProblem problem{1, 1, std::move(message)};
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++problem.line;
      problem.column = 1;
    } else if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
      ++problem.column;
    }
  }
  return problem;
}

std::optional<TextProblem> FirstNonUtf8(std::string_view text) {
  char32_t ignored = 0;
  for (std::size_t at = 0; at < text.size();) {
    const int length = DecodeCharacter(text, at, ignored);
    if (length == 0) return ProblemAt(text, at, "bytes that are not UTF-8");
    at += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

std::string Describe(std::string_view text, std::size_t at, const TextEncoding& encoding) {
  char32_t codePoint = 0;
  const int length = DecodeCharacter(text, at, codePoint);
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codePoint));
  return "'" + std::string(text.substr(at, static_cast<std::size_t>(length))) + "' (" + number + ") is not in " +
         std::string(encoding.name);
}

struct IconvClose {
  void operator()(iconv_t* cd) const {
    iconv_close(*cd);
    delete cd;
  }
};

}  // namespace

std::optional<TextEncoding> FindTextEncoding(std::string_view name) {
  const std::string lower = Lowercase(name);
  for (const TextEncoding& encoding : kEncodings) {
    if (encoding.name == lower) return encoding;
  }
  return std::nullopt;
}

std::vector<std::string_view> TextEncodingNames() {
  std::vector<std::string_view> names;
  for (const TextEncoding& encoding : kEncodings) names.push_back(encoding.name);
  return names;
}

std::vector<std::uint8_t> SelectEncodingCommands(const TextEncoding& encoding) {
  using namespace pelcor::escpos;
  if (encoding.codePage < 0) return {kFs, fs::kSelectKanji};
  return {kFs, fs::kCancelKanji, kEsc, esc::kCodeTable, static_cast<std::uint8_t>(encoding.codePage)};
}

EncodedText EncodeText(std::string_view utf8, const TextEncoding& encoding, bool replace) {
  EncodedText result;
  if ((result.problem = FirstNonUtf8(utf8))) return result;

  const iconv_t opened = iconv_open(std::string(encoding.iconvName).c_str(), "UTF-8");
  if (opened == reinterpret_cast<iconv_t>(-1)) {
    result.problem = TextProblem{0, 0, "this system's iconv has no " + std::string(encoding.name)};
    return result;
  }
  const std::unique_ptr<iconv_t, IconvClose> cd(new iconv_t(opened));

  std::vector<char> out(utf8.size() * 4 + 16);
  std::size_t at = 0;
  std::size_t written = 0;
  while (at < utf8.size()) {
    char* in = const_cast<char*>(utf8.data()) + at;
    std::size_t inLeft = utf8.size() - at;
    char* to = out.data() + written;
    std::size_t toLeft = out.size() - written;
    const std::size_t converted = iconv(*cd, &in, &inLeft, &to, &toLeft);
    const int error = errno;
    at = utf8.size() - inLeft;
    written = out.size() - toLeft;
    if (converted != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {
      out.resize(out.size() * 2);
    } else if (error == EILSEQ && replace) {
      // The character has no form in the encoding: a '?' stands in for it.
      char32_t skipped = 0;
      at += static_cast<std::size_t>(DecodeCharacter(utf8, at, skipped));
      if (written == out.size()) out.resize(out.size() * 2);
      out[written++] = '?';
    } else {
      result.problem = ProblemAt(utf8, at, Describe(utf8, at, encoding));
      return result;
    }
  }
  result.bytes.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
  return result;
}

}  // namespace pelcor_cli
