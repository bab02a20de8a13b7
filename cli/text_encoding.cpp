// The conversion itself is the library's; this file turns the command's
// names and messages into its options and back.
#include "text_encoding.h"

#include <cctype>
#include <cstdio>

namespace pelcor_cli {

namespace {

// U+FFFD in UTF-8. Describe needs it to tell this character, truly present in the text, from
// broken bytes reported under the same number.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Bytes after the first of a UTF-8 character have 10 as their top bits: 0xA9 masked gives 0x80 and
// counts, 0xC3 gives 0xC0 and does not.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Line and column (from 1, in characters) of the byte offset `at`.
TextProblem ProblemAt(std::string_view text, std::size_t at, std::string message) {
  TextProblem problem{1, 1, std::move(message)};
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++problem.line;
      problem.column = 1;
    } else if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
      ++problem.column;
    }
  }
  return problem;
}

// Counts the byte at the offset and the continuation bytes behind it, so the result is at least 1
// and stops at the end of the text.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && IsContinuation(static_cast<unsigned char>(text[end]))) ++end;
  return end - at;
}

// The library's refusal in the command's words; `table` names where the
// character was looked for.
TextProblem Describe(std::string_view text, const ZqTextProblem& found, const std::string& table) {
  const auto at = static_cast<std::size_t>(found.byteOffset);
  // The library's code point alone does not decide: the text at the offset is compared too, and
  // only when U+FFFD is not really there are the bytes called broken.
  if (found.codePoint == 0xFFFD && text.substr(at, kReplacementCharacter.size()) != kReplacementCharacter) {
    return ProblemAt(text, at, "bytes that are not UTF-8");
  }
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(found.codePoint));
  return ProblemAt(text, at,
                   "'" + std::string(text.substr(at, Utf8Length(text, at))) + "' (" + number + ") is not in " + table);
}

// One ZqEncodeText call with room enough, a second when the first had not.
EncodedText Encode(ZqLink* link, std::string_view utf8, const ZqTextOptions& options, ZqTextState& state,
                   const std::string& table) {
  EncodedText result;
  // Four bytes of output for each byte of input, and 64 more so that an empty text also has room
  // for the commands that select a table.
  std::vector<std::uint8_t> out(utf8.size() * 4 + 64);
  ZqTextProblem found{};
  // The library works on a copy, so the caller's state changes only on success and a second call
  // starts from the same point as the first.
  ZqTextState next = state;
  std::int32_t length = ZqEncodeText(link, utf8.data(), utf8.size(), &options, &next, out.data(), out.size(), &found);
  // A length above the capacity is the size needed, not a count of bytes written, so the call is
  // repeated with a buffer of that size.
  if (length > static_cast<std::int32_t>(out.size())) {
    out.resize(static_cast<std::size_t>(length));
    next = state;
    length = ZqEncodeText(link, utf8.data(), utf8.size(), &options, &next, out.data(), out.size(), &found);
  }
  if (length == ZQ_STATUS_INVALID_ARGUMENT && found.byteOffset >= 0) {
    result.problem = Describe(utf8, found, table);
  } else if (length == ZQ_STATUS_NO_LINK) {
    // Line and column 0 mark a problem that belongs to no place in the text; real positions start
    // at 1.
    result.problem = TextProblem{0, 0, "no printer to ask for its tables"};
  } else if (length < 0) {
    result.problem = TextProblem{0, 0, "this system's iconv has no " + table};
  } else {
    out.resize(static_cast<std::size_t>(length));
    result.bytes = std::move(out);
    state = next;
  }
  return result;
}

std::int32_t Unprintable(bool replace) { return replace ? ZQ_UNPRINTABLE_REPLACE : ZQ_UNPRINTABLE_REFUSE; }

}  // namespace

std::optional<TextEncoding> FindTextEncoding(std::string_view name) {
  std::int32_t escT = 0;
  for (std::int32_t i = 0; const char* known = ZqTextEncodingName(i, &escT); ++i) {
    const std::string_view candidate(known);
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < name.size() && same; ++c) {
      // Only the name asked for is put into lower case, so this relies on the library's names
      // being lower case already.
      same = std::tolower(static_cast<unsigned char>(name[c])) == candidate[c];
    }
    if (same) return TextEncoding{candidate, escT};
  }
  return std::nullopt;
}

std::vector<std::string_view> TextEncodingNames() {
  std::vector<std::string_view> names;
  for (std::int32_t i = 0; const char* known = ZqTextEncodingName(i, nullptr); ++i) names.emplace_back(known);
  return names;
}

std::vector<std::uint8_t> SelectEncodingCommands(const TextEncoding& encoding) {
  // The selection is what the library sends before an empty text when the
  // printer's state is not known.
  ZqTextState unknown{-1, 0};
  // A copy, because the options take a pointer to text that ends in a null character, which a
  // string_view does not promise. It must live until the encoding is done.
  const std::string name(encoding.name);
  const ZqTextOptions options{name.c_str(), ZQ_UNPRINTABLE_REFUSE};
  return Encode(nullptr, {}, options, unknown, name).bytes;
}

EncodedText EncodeText(std::string_view utf8, const TextEncoding& encoding, bool replace) {
  const std::string name(encoding.name);
  // Starts from the encoding's own page instead of the unknown state that SelectEncodingCommands
  // uses. An encoding without a page gets -1 with a 1 behind it, which keeps it distinct from
  // unknown. The updated state is local and dropped.
  ZqTextState selected = encoding.codePage < 0 ? ZqTextState{-1, 1} : ZqTextState{encoding.codePage, 0};
  const ZqTextOptions options{name.c_str(), Unprintable(replace)};
  return Encode(nullptr, utf8, options, selected, name);
}

EncodedText EncodeTextForPrinter(ZqLink* link, std::string_view utf8, bool replace, ZqTextState& state) {
  // The null name asks for the printer's own tables, so a link is needed here, unlike in
  // EncodeText. On success state moves on, and the next text must be encoded with it.
  const ZqTextOptions options{nullptr, Unprintable(replace)};
  return Encode(link, utf8, options, state, "any table of the printer");
}

}  // namespace pelcor_cli
