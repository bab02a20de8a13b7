#include "receipt/markup_text.h"

#include <algorithm>

#include "layout/cell_width.h"

namespace pelcor::receipt {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Collects characters into runs, one run per style. The runs already in
// `text` are written over, their strings' room kept, and the ones left over
// taken away at the end.
class RunBuilder {
 public:
  explicit RunBuilder(layout::StyledText& text) : text_(text) {}
  ~RunBuilder() { text_.resize(used_); }

  void Add(char32_t c) { layout::AppendUtf8(Current(), c); }
  // Characters taken as they are written, all in the current style.
  void AddAsWritten(std::string_view utf8) { Current().append(utf8); }

  layout::TextStyle style;

 private:
  std::string& Current() {
    if (used_ == 0 || text_[used_ - 1].style != style) {
      if (used_ == text_.size()) text_.emplace_back();
      layout::StyledRun& run = text_[used_++];
      run.utf8.clear();
      run.style = style;
    }
    return text_[used_ - 1].utf8;
  }

  layout::StyledText& text_;
  std::size_t used_ = 0;
};

// The characters a backslash makes plain in text. `\"` prints a quotation
// mark: the markup's published table of escapes shows an underscore for it,
// which contradicts the table's own point (each special character escaped
// to itself).
constexpr std::string_view kEscapable = "\\|{}-=~_\"`^";

// A printable ASCII character that means nothing to the markup: it is
// printed as itself, so a stretch of them is taken in one piece (most of
// a receipt's text).
bool IsOrdinary(char c) {
  if (c < 0x20 || c > 0x7E) return false;
  switch (c) {
    case '\\': case '~': case '_': case '"': case '`': case '^': case '{': case '}': return false;
    default: return true;
  }
}

}  // namespace

void SizeOfCarets(int count, int& width, int& height) {
  if (count <= 1) {
    width = 2, height = 1;
  } else if (count == 2) {
    width = 1, height = 2;
  } else {
    width = height = std::min(count - 1, 6);
  }
}

bool IsMadeOf(std::string_view column, char character) {
  return !column.empty() && column.find_first_not_of(character) == std::string_view::npos;
}

layout::StyledText ReadMarkupText(std::string_view column, std::vector<std::string>& problems) {
  layout::StyledText text;
  ReadMarkupText(column, problems, text);
  return text;
}

void ReadMarkupText(std::string_view column, std::vector<std::string>& problems, layout::StyledText& text) {
  RunBuilder runs(text);
  bool reportedMalformed = false;
  std::size_t at = 0;
  while (at < column.size()) {
    const char c = column[at];
    if (IsOrdinary(c)) {
      std::size_t end = at + 1;
      while (end < column.size() && IsOrdinary(column[end])) ++end;
      runs.AddAsWritten(column.substr(at, end - at));
      at = end;
      continue;
    }
    if (c == '\\') {
      if (at + 1 >= column.size()) {
        ++at;  // a backslash that ends the column escapes nothing
        continue;
      }
      const char next = column[at + 1];
      if (kEscapable.find(next) != std::string_view::npos) {
        runs.Add(static_cast<unsigned char>(next));
        at += 2;
      } else if (next == 'n') {
        runs.Add(U'\n');
        at += 2;
      } else if (next == 'x') {
        const int high = at + 2 < column.size() ? HexValue(column[at + 2]) : -1;
        const int low = at + 3 < column.size() ? HexValue(column[at + 3]) : -1;
        if (high < 0 || low < 0) {
          problems.push_back("\\x needs two hexadecimal digits after it; left out");
          at += 2;
          continue;
        }
        // A character code in text is read as that code point, Latin-1
        // for the upper half, so that the line stays UTF-8; a control
        // character is left out as any other would be.
        const char32_t code = static_cast<char32_t>(high * 16 + low);
        if (!layout::IsControl(code)) runs.Add(code);
        at += 4;
      } else {
        // Any other escaped character is dropped with its backslash.
        at += 1;
        layout::NextCharacter(column, at);
      }
      continue;
    }
    switch (c) {
      case '~':
        runs.Add(U' ');
        ++at;
        continue;
      case '_':
        runs.style.underline = !runs.style.underline;
        ++at;
        continue;
      case '"':
        runs.style.emphasis = !runs.style.emphasis;
        ++at;
        continue;
      case '`':
        runs.style.invert = !runs.style.invert;
        ++at;
        continue;
      case '^': {
        int count = 0;
        while (at < column.size() && column[at] == '^') ++count, ++at;
        int width = 1, height = 1;
        SizeOfCarets(count, width, height);
        const bool same = runs.style.width == width && runs.style.height == height;
        runs.style.width = same ? 1 : width;
        runs.style.height = same ? 1 : height;
        continue;
      }
      case '{':
      case '}':
        problems.push_back(std::string("'") + c + "' in text printed as itself (write \\" + c +
                           "; a property takes a line of its own)");
        break;
      default:
        break;
    }
    const std::size_t start = at;
    const char32_t character = layout::NextCharacter(column, at);
    if (character == 0xFFFD && column.substr(start, at - start) != "\xEF\xBF\xBD" && !reportedMalformed) {
      problems.push_back("bytes that are not UTF-8 printed as U+FFFD");
      reportedMalformed = true;
    }
    if (layout::IsControl(character)) continue;  // control characters are not printed
    runs.Add(character);
  }
}

}  // namespace pelcor::receipt
