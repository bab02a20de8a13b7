/*
 * Turns markup text into a list of print operations, line by line. Each line is split at its pipes
 * into columns. A single column of dashes, of equals signs or starting with a brace becomes a
 * rule, a cut or a property, and the rest is laid out as a text row. Properties change settings
 * that stay in force for the lines after them, so lines must be read in order by one reader. What
 * cannot be done as asked is recorded with its line number, and reading goes on.
 */
#include "receipt/receipt_markup.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "layout/cell_width.h"
#include "receipt/code_options.h"
#include "receipt/markup_property.h"
#include "receipt/markup_text.h"

namespace pelcor::receipt {
namespace {

using layout::Alignment;
using Kind = ReceiptOperation::Kind;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same characters, so it lives no longer than the markup it was cut
// from.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// What stands beside a column: a pipe right at its text, a pipe with blanks
// between, or nothing.
enum class Side { kNone, kTouching, kSpaced };

struct MarkupColumn {
  std::string_view text;  // blanks around it taken off
  Alignment align = Alignment::kCenter;
};

// A column goes towards the side that holds it more firmly: a touching pipe
// before nothing, nothing before a pipe with blanks between. Both sides
// alike centre it.
Alignment AlignmentOf(Side left, Side right) {
  // Ranks the sides touching 2, none 1, spaced 0. In "a | b" the first column has nothing before
  // it (1) and a spaced pipe after it (0), so it goes left; the second has 0 and 1 and goes right.
  // "| a |" has 0 on both sides and is centred.
  const auto pull = [](Side side) { return side == Side::kTouching ? 2 : side == Side::kNone ? 1 : 0; };
  if (pull(left) > pull(right)) return Alignment::kLeft;
  if (pull(left) < pull(right)) return Alignment::kRight;
  return Alignment::kCenter;
}

// The columns of a line into `columns`: split at the pipes no backslash
// escapes, a pipe at either end only marking that side. No columns for a
// blank line. `cuts` is room for the pipes, kept by the caller from line to
// line.
void SplitColumns(std::string_view line, std::vector<MarkupColumn>& columns, std::vector<std::size_t>& cuts) {
  // Trimming comes first because the tests below know an outer pipe by its place at the very first
  // or last character.
  line = Trim(line);
  columns.clear();
  cuts.clear();
  if (line.empty()) return;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '\\') {
      // Skips whatever follows a backslash, so `\|` stays inside its column, while in `\\|` the
      // first backslash uses up the second and the pipe does split.
      ++at;
    } else if (line[at] == '|') {
      cuts.push_back(at);
    }
  }
  const bool leadingPipe = !cuts.empty() && cuts.front() == 0;
  // A line that is just "|" has one pipe, counted as the leading one. Without the size test it
  // would count as both, and the erase below would run on an emptied list. Such a line gives one
  // empty column, so it goes to Text and not to Feed.
  const bool trailingPipe = !cuts.empty() && cuts.back() == line.size() - 1 && line.size() > 1;
  // Only the pipes between columns stay.
  if (trailingPipe) cuts.pop_back();
  if (leadingPipe) cuts.erase(cuts.begin());
  const std::size_t begin = leadingPipe ? 1 : 0;
  const std::size_t end = trailingPipe ? line.size() - 1 : line.size();
  std::size_t start = begin;
  // One more column than there are cuts, hence `<=`. For "|a|b |" the cuts 0, 2, 5 shrink to 2
  // with begin 1 and end 5, giving "a" (touched on both sides, centred) and "b " (touching left,
  // spaced right, so left).
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t stop = i < cuts.size() ? cuts[i] : end;
    const std::string_view raw = line.substr(start, stop - start);
    const bool first = i == 0, last = i == cuts.size();
    // Looks at the untrimmed text, since the blanks next to a pipe are what decide the alignment.
    // An empty column between two pipes has no blanks and counts as touched on both sides.
    const bool spacedLeft = !raw.empty() && IsBlank(raw.front());
    const bool spacedRight = !raw.empty() && IsBlank(raw.back());
    const Side left = (first && !leadingPipe) ? Side::kNone : spacedLeft ? Side::kSpaced : Side::kTouching;
    const Side right = (last && !trailingPipe) ? Side::kNone : spacedRight ? Side::kSpaced : Side::kTouching;
    columns.push_back(MarkupColumn{Trim(raw), AlignmentOf(left, right)});
    start = stop + 1;
  }
}

// Properties that hold for the lines after them until changed.
struct LineSettings {
  Alignment align = Alignment::kCenter;
  std::vector<layout::ColumnWidth> widths;  // empty: `auto`, every column an even share
  int borderCells = 1;
  bool borderLine = false;
  bool wrap = true;
  CodeOptions codeOptions;
};

class MarkupReader {
 public:
  // Only a reference to the settings is kept, so they must outlive the reader.
  explicit MarkupReader(const MarkupSettings& settings) : settings_(settings) {
    // Paper wider than any printer's line only makes work; keep it sane.
    document_.paperCells = std::clamp(settings.paperCells, 1, 1024);
  }

  // Decides by the column's trimmed text, so "|---|" is a rule just like "---". Text that should
  // begin with a brace is written `\{`: its first character is then a backslash and it passes the
  // property test by.
  void ReadLine(std::string_view line, int number) {
    lineNumber_ = number;
    std::vector<MarkupColumn>& columns = columns_;
    SplitColumns(line, columns, cuts_);
    if (columns.empty()) return Feed();
    if (columns.size() == 1) {
      const std::string_view only = columns[0].text;
      if (IsMadeOf(only, '-')) return Rule();
      if (IsMadeOf(only, '=')) {
        Add(Kind::kCut);
        return;
      }
      if (!only.empty() && only.front() == '{') return Property(only);
    }
    Text(columns);
  }

  ReceiptDocument Take() { return std::move(document_); }
  // The cap keeps markup with a huge number of line ends from claiming memory in advance. Past
  // 4096 operations the vector simply grows.
  void Reserve(std::size_t operations) { document_.operations.reserve(std::min<std::size_t>(operations, 4096)); }

 private:
  // The reference is good only until the next Add, which may move the vector's elements. Callers
  // fill in the operation before adding another.
  ReceiptOperation& Add(Kind kind) {
    ReceiptOperation& op = document_.operations.emplace_back();
    op.kind = kind;
    op.sourceLine = lineNumber_;
    return op;
  }

  void Report(std::string what) { document_.problems.push_back(MarkupProblem{lineNumber_, std::move(what)}); }
  // Moves the texts out and empties the list, so a caller can use the same vector again.
  void Report(std::vector<std::string>& problems) {
    for (std::string& what : problems) Report(std::move(what));
    problems.clear();
  }

  // Blank lines in a row make one feed of as many lines.
  void Feed() {
    auto& ops = document_.operations;
    // A run stops at 255, so 300 blank lines become feeds of 255 and 45. A property line that only
    // changes settings adds no operation, so blank lines on either side of it still join into one
    // feed, which keeps the first one's line number.
    if (!ops.empty() && ops.back().kind == Kind::kFeed && ops.back().feedLines < 255) {
      ++ops.back().feedLines;
      return;
    }
    Add(Kind::kFeed).feedLines = 1;
  }

  void Rule() { Add(Kind::kRule).line = layout::RuleLine(document_.paperCells, settings_.ruleCharacter); }

  // Fills one cell per column, makes the cells match the widths in force, then lets LayoutRow turn
  // them into printed lines. The cells are reused between lines, so every field that an earlier
  // line may have set has to be written again here.
  void Text(const std::vector<MarkupColumn>& columns) {
    // The cells of the line before are written over: their runs' strings
    // keep their room.
    std::vector<layout::TableCell>& cells = cells_;
    if (cells.size() < columns.size()) cells.resize(columns.size());
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      layout::TableCell& cell = cells[i];
      cell.align = columns[i].align;
      cell.fill = 0;
      const std::string_view text = columns[i].text;
      if (text.empty() || text.front() == '{' || IsMadeOf(text, '=') || IsMadeOf(text, '-')) {
        cell.text.clear();  // nothing of it printed as text
      }
      // Made only for a problem: most columns have none.
      const auto which = [&] { return columns.size() > 1 ? "column " + std::to_string(i + 1) + ": " : std::string(); };
      // Lines are split at pipes before properties are looked at, so `{code: a|b}` arrives as
      // "{code: a" and "b}". The first part is caught here; the second is ordinary text and still
      // prints.
      if (!text.empty() && text.front() == '{' && text.find('}') == std::string_view::npos) {
        Report(which() + "'{' without its '}' (a '|' inside a property is written \\|); left out");
      } else if (!text.empty() && text.front() == '{') {
        Report(which() + "a property takes a line of its own (or write \\{); left out");
      } else if (IsMadeOf(text, '=')) {
        Report(which() + "a cut takes a line of its own; left out");
      } else if (IsMadeOf(text, '-')) {
        // Dashes beside other columns draw a rule within their own column only: the text stays
        // empty and the cell is filled with the rule character.
        cell.fill = settings_.ruleCharacter;
      } else {
        ReadMarkupText(text, problems, cell.text);
        for (std::string& what : problems) Report(which() + what);
        problems.clear();
      }
    }

    std::vector<layout::ColumnWidth>& widths = widths_;
    // A copy, because with `auto` the shares are made for this line's column count and must not
    // become the lasting setting.
    widths = lineSettings_.widths;
    if (widths.empty()) {
      widths.assign(columns.size(), layout::ColumnWidth::Share());
    } else if (columns.size() > widths.size()) {
      // With two widths and four columns, the third and fourth are reported here and dropped by
      // the resize below.
      Report("the line has " + std::to_string(columns.size()) + " columns and the width property " +
             std::to_string(widths.size()) + "; the last ones left out");
    }
    // Columns the line leaves out stay blank.
    for (std::size_t i = columns.size(); i < std::min(widths.size(), cells.size()); ++i) {
      // Cells reused from an earlier line may still hold its text, which would otherwise print
      // again in this row.
      cells[i].text.clear();
      cells[i].align = Alignment::kLeft;
      cells[i].fill = 0;
    }
    // Leaves exactly one cell for each width, cutting off surplus columns and old cells, or adding
    // empty ones where the line has fewer columns than there are widths.
    cells.resize(widths.size());

    layout::TableSettings table;
    table.paperCells = document_.paperCells;
    table.borderCells = lineSettings_.borderCells;
    table.borderCharacter = lineSettings_.borderLine ? settings_.borderLine : U' ';
    table.wrap = lineSettings_.wrap;
    table.rowAlign = lineSettings_.align;
    layout::RowLayout row = layout::LayoutRow(cells, widths, table);
    if (row.tooWide) {
      Report("the widths add up to more than the " + std::to_string(document_.paperCells) +
             " cells of the line; the last columns were narrowed");
    }
    if (row.squeezedColumns > 0) {
      Report(std::to_string(row.squeezedColumns) + " columns found no room on the line; left out");
    }
    if (row.droppedCharacters > 0) {
      Report(std::to_string(row.droppedCharacters) + " characters wider than their column left out");
    }
    // A row may give several printed lines. Each becomes an operation of its own, all with the
    // same markup line number.
    for (layout::PrintedLine& line : row.lines) Add(Kind::kText).line = std::move(line);
  }

  void Property(std::string_view column) {
    std::vector<std::string> problems;
    const std::optional<std::vector<PropertyMember>> members = ReadProperty(column, problems);
    // Reported before the result is tested, so problems found beside usable members are named too.
    Report(problems);
    if (!members) return;
    // Settings first, so that a code or picture on the same line follows
    // them; then what prints, in the order written.
    for (const PropertyMember& member : *members) Setting(member);
    for (const PropertyMember& member : *members) Content(member);
  }

  void Setting(const PropertyMember& member) {
    std::vector<std::string> problems;
    switch (member.key) {
      case PropertyKey::kAlign: ReadAlign(member.value); break;
      case PropertyKey::kWidth: ReadWidths(member.value); break;
      case PropertyKey::kBorder: ReadBorder(member.value); break;
      case PropertyKey::kText: ReadWrap(member.value); break;
      case PropertyKey::kOption:
        // Replaces the options as a whole. The earlier ones are not passed in, so an option
        // property does not add to the one before it.
        lineSettings_.codeOptions = ReadCodeOptions(member.value, problems);
        Report(problems);
        break;
      default: break;
    }
  }

  void Content(const PropertyMember& member) {
    switch (member.key) {
      case PropertyKey::kCode: Code(member.value); break;
      case PropertyKey::kImage: Picture(member.value); break;
      case PropertyKey::kCommand:
        // An empty command adds no operation, so it does not break up a run of blank lines either.
        if (!member.value.empty()) Add(Kind::kCommand).bytes.assign(member.value.begin(), member.value.end());
        break;
      default: break;
    }
  }

  static std::string Lower(std::string_view s) {
    std::string lower(s);
    // Changes only ASCII letters ('A' is 65, plus 32 gives 97, 'a'). The bytes of longer UTF-8
    // characters pass unchanged, and no locale has a say.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower;
  }

  void ReadAlign(const std::string& value) {
    const std::string v = Lower(value);
    if (v == "left") {
      lineSettings_.align = Alignment::kLeft;
    } else if (v == "center") {
      lineSettings_.align = Alignment::kCenter;
    } else if (v == "right") {
      lineSettings_.align = Alignment::kRight;
    } else {
      Report("align '" + value.substr(0, 40) + "' is not left, center or right; unchanged");
    }
  }

  // Collects into a local list and stores it only once everything has been read, so one bad item
  // leaves the widths in force as they were. "10, *,8" gives 10 cells, a share and 8 cells.
  void ReadWidths(const std::string& value) {
    const std::string v = Lower(value);
    if (Trim(v) == "auto") {
      lineSettings_.widths.clear();
      return;
    }
    std::vector<layout::ColumnWidth> widths;
    std::string item;
    const auto take = [&]() -> bool {
      // Two separators in a row, such as a comma and a blank, end an empty item. It counts as no
      // column and not as an error.
      if (item.empty()) return true;
      if (item == "*") {
        widths.push_back(layout::ColumnWidth::Share());
      } else if (item.size() <= 4 && item.find_first_not_of("0123456789") == std::string::npos) {
        // With one to four digits and nothing else, the value is at most 9999, so `stoi` has no
        // input here that makes it throw.
        widths.push_back(layout::ColumnWidth::Cells(std::stoi(item)));
      } else {
        Report("width '" + item.substr(0, 40) + "' is not auto, * or a number of characters; widths unchanged");
        return false;
      }
      item.clear();
      return true;
    };
    for (char c : v) {
      if (c == ',' || IsBlank(c) || c == '\n') {
        if (!take()) return;
      } else {
        item += c;
      }
    }
    // The last item has no separator after it and has to be taken here.
    if (!take()) return;
    if (widths.empty()) {
      Report("an empty width property; widths unchanged");
      return;
    }
    lineSettings_.widths = std::move(widths);
  }

  // The names choose both the character and the width: "line" and "space" take one cell, "none"
  // takes none. A digit sets the width in blank cells and turns a line set earlier off.
  void ReadBorder(const std::string& value) {
    const std::string v = Lower(value);
    if (v == "line" || v == "space" || v == "none") {
      lineSettings_.borderLine = v == "line";
      lineSettings_.borderCells = v == "none" ? 0 : 1;
    } else if (v == "0" || v == "1" || v == "2") {
      lineSettings_.borderLine = false;
      lineSettings_.borderCells = v[0] - '0';
    } else {
      Report("border '" + value.substr(0, 40) + "' is not line, space, none or 0 to 2; unchanged");
    }
  }

  void ReadWrap(const std::string& value) {
    const std::string v = Lower(value);
    if (v == "wrap" || v == "nowrap") {
      lineSettings_.wrap = v == "wrap";
    } else {
      Report("text '" + value.substr(0, 40) + "' is not wrap or nowrap; unchanged");
    }
  }

  void Code(const std::string& data) {
    if (data.empty()) return Report("a code without data left out");
    const CodeOptions& options = lineSettings_.codeOptions;
    BarcodeRequest barcode;
    // The request is filled in a local before anything is added. When the options call for no bar
    // code, the same data becomes a QR code and no half-made operation is left in the document.
    if (BarcodeRequestOf(options, data, barcode)) {
      ReceiptOperation& op = Add(Kind::kBarcode);
      op.barcode = std::move(barcode);
      op.align = lineSettings_.align;
    } else {
      ReceiptOperation& op = Add(Kind::kQrCode);
      op.qr = QrRequestOf(options, data);
      op.align = lineSettings_.align;
    }
  }

  void Picture(const std::string& base64) {
    static constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(base64);
    if (!bytes) return Report("the image is not base64; left out");
    // The size is tested first because the comparison reads eight bytes. Only this signature is
    // checked here; whether the rest can be drawn shows later, when the picture is printed.
    if (bytes->size() < kPngSignature.size() || !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes->begin())) {
      return Report("the image is not a PNG file; left out");
    }
    ReceiptOperation& op = Add(Kind::kPicture);
    op.bytes = std::move(*bytes);
    op.align = lineSettings_.align;
  }

  const MarkupSettings& settings_;
  // Kept from line to line so that their room is made once.
  std::vector<MarkupColumn> columns_;
  std::vector<std::size_t> cuts_;
  std::vector<layout::TableCell> cells_;
  std::vector<layout::ColumnWidth> widths_;
  LineSettings lineSettings_;
  ReceiptDocument document_;
  int lineNumber_ = 0;
};

}  // namespace

// Cuts the markup into lines and numbers them from 1. An end of line closes its line and opens no
// new one: "a\r\nb\n" gives the two lines "a" and "b", and empty markup gives none.
ReceiptDocument ReadReceiptMarkup(std::string_view markup, const MarkupSettings& settings) {
  MarkupReader reader(settings);
  // About an operation a line: room made once rather than grown.
  reader.Reserve(static_cast<std::size_t>(std::count(markup.begin(), markup.end(), '\n')) + 1);
  int number = 1;
  std::size_t start = 0;
  // Lines end at LF, CR or CR LF; a last line without an end counts too.
  while (start < markup.size()) {
    std::size_t end = markup.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = markup.size();
    reader.ReadLine(markup.substr(start, end - start), number++);
    // Steps over the LF of a CR LF pair. Without it each such pair would count as two line ends,
    // adding a blank line and putting the line numbers out.
    if (end < markup.size() && markup[end] == '\r' && end + 1 < markup.size() && markup[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return reader.Take();
}

}  // namespace pelcor::receipt
