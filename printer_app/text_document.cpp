#include "text_document.h"

#include <algorithm>
#include <cstdio>

namespace pelcor::app {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// not one: overlong forms, surrogates and values past U+10FFFF included,
// since the printer's tables could only turn them into noise.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  std::uint32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(next)) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

std::uint32_t CodePointAt(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  std::uint32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return value;
}

bool PrintsAsText(unsigned char byte) { return byte == '\t' || (byte >= 0x20 && byte != 0x7F); }

// Builds the pages as the document is read.
class PageBuilder {
 public:
  void Add(std::string_view bytes) { current_.append(bytes); }
  void LineEnd() {
    current_ += '\n';
    ++line_;
  }
  // A form feed, or the document's end: an empty page is no page.
  void EndPage() {
    if (current_.empty()) {
      pageStart_ = line_;
      return;
    }
    if (current_.back() != '\n') current_ += '\n';
    pages_.pages.push_back(std::move(current_));
    pages_.firstLines.push_back(pageStart_);
    current_.clear();
    pageStart_ = line_;
  }
  void LeaveOutControl() { ++pages_.controlsLeftOut; }
  std::size_t Line() const { return line_; }
  TextPages Take() { return std::move(pages_); }

 private:
  TextPages pages_;
  std::string current_;
  std::size_t line_ = 1;
  std::size_t pageStart_ = 1;
};

}  // namespace

PreparedText PrepareText(std::string_view document) {
  PreparedText result;
  PageBuilder builder;
  std::size_t at = document.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (at < document.size()) {
    const auto byte = static_cast<unsigned char>(document[at]);
    if (byte == '\r' || byte == '\n') {
      builder.LineEnd();
      at += (byte == '\r' && at + 1 < document.size() && document[at + 1] == '\n') ? 2 : 1;
    } else if (byte == '\f') {
      builder.EndPage();
      ++at;
    } else if (byte < 0x80) {
      if (PrintsAsText(byte)) builder.Add(document.substr(at, 1));
      else builder.LeaveOutControl();
      ++at;
    } else if (const std::size_t length = Utf8Length(document, at); length > 0) {
      builder.Add(document.substr(at, length));
      at += length;
    } else {
      result.notUtf8 = {at, builder.Line(), byte};
      return result;
    }
  }
  builder.EndPage();
  result.text = builder.Take();
  return result;
}

namespace {

std::size_t LineEnds(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The first piece of `rest` handed to the library in one call: all of it
// when short, else up to a line end, or else up to a character's start.
std::string_view FirstPiece(std::string_view rest) {
  if (rest.size() <= kMaxPieceBytes) return rest;
  const std::size_t lineEnd = rest.substr(0, kMaxPieceBytes).rfind('\n');
  if (lineEnd != std::string_view::npos) return rest.substr(0, lineEnd + 1);
  std::size_t end = kMaxPieceBytes;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(rest[end]))) --end;
  return rest.substr(0, end > 0 ? end : kMaxPieceBytes);
}

// One ZqEncodeText call with room enough, a second when the first had
// not; the bytes are appended and the state moves on only on success.
int32_t Convert(ZqLink* link, std::string_view text, ZqTextState& state, Bytes& out, ZqTextProblem& problem) {
  if (text.empty()) return 0;
  const ZqTextOptions refuse{nullptr, ZQ_UNPRINTABLE_REFUSE};
  const std::size_t start = out.size();
  out.resize(start + text.size() * 4 + 64);
  ZqTextState next = state;
  int32_t length = ZqEncodeText(link, text.data(), text.size(), &refuse, &next, out.data() + start, out.size() - start,
                                &problem);
  if (length > static_cast<int32_t>(out.size() - start)) {
    out.resize(start + static_cast<std::size_t>(length));
    next = state;
    length = ZqEncodeText(link, text.data(), text.size(), &refuse, &next, out.data() + start, out.size() - start,
                          &problem);
  }
  out.resize(length >= 0 ? start + static_cast<std::size_t>(length) : start);
  if (length >= 0) state = next;
  return length;
}

std::string FailureOf(int32_t status) {
  if (status == ZQ_STATUS_NO_LINK) return "No printer link tells which characters the printer has.";
  return "The text cannot be converted into the printer's characters on this system.";
}

}  // namespace

bool AppendConvertedPage(ZqLink* link, std::string_view page, std::size_t firstLine, ZqTextState& state, Bytes& out,
                         PageConversion& conversion) {
  std::size_t line = firstLine;
  for (std::string_view rest = page; !rest.empty();) {
    std::string_view piece = FirstPiece(rest);
    rest.remove_prefix(piece.size());
    while (!piece.empty()) {
      ZqTextProblem problem{-1, 0, 0};
      const int32_t whole = Convert(link, piece, state, out, problem);
      if (whole >= 0) {
        line += LineEnds(piece);
        break;
      }
      const auto at = static_cast<std::size_t>(problem.byteOffset);
      if (whole != ZQ_STATUS_INVALID_ARGUMENT || problem.byteOffset < 0 || at >= piece.size()) {
        conversion.failure = FailureOf(whole);
        return false;
      }
      // What comes before the character converts (the library stopped at
      // the first it refused); the character becomes '?'.
      const std::string_view before = piece.substr(0, at);
      const int32_t converted = Convert(link, before, state, out, problem);
      const int32_t mark = converted >= 0 ? Convert(link, "?", state, out, problem) : converted;
      if (mark < 0) {
        conversion.failure = FailureOf(mark);
        return false;
      }
      line += LineEnds(before);
      std::size_t length = Utf8Length(piece, at);
      if (length == 0) length = 1;  // not for bytes checked by PrepareText; still moves on
      conversion.unheld.push_back({CodePointAt(piece, at, length), std::string(piece.substr(at, length)), line});
      piece.remove_prefix(at + length);
    }
  }
  return true;
}

std::string DescribeUnheld(const UnheldCharacter& character) {
  char text[64];
  std::snprintf(text, sizeof text, "U+%04X '", static_cast<unsigned>(character.codePoint));
  return text + character.utf8 + "' on line " + std::to_string(character.line);
}

}  // namespace pelcor::app
