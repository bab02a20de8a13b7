#include "layout/table_printing.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "escpos_bytes.h"
#include "layout/cell_width.h"

namespace pelcor::layout {
namespace {

using namespace pelcor::escpos;
using Bytes = std::vector<std::uint8_t>;

constexpr char32_t kBoxDrawingLine = U'\u2500';

std::string CodePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// `utf8` in the tables asked for; nullopt when this system cannot convert
// into the named table at all.
std::optional<EncodedText> Encode(std::string_view utf8, const PrinterProfile& profile, const TextTables& tables,
                                  TextEncoderState& state, UnprintableCharacter unprintable) {
  if (tables.tableName.empty()) return EncodeText(utf8, profile, state, unprintable);
  return EncodeTextInTable(utf8, tables.tableName, profile, state, unprintable);
}

constexpr std::string_view kTableUnavailable = "this system cannot convert text into the table named";

std::string WhyNotEncoded(const std::optional<EncodedText>& encoded) {
  if (!encoded) return std::string(kTableUnavailable);
  if (encoded->problem) {
    const char32_t c = encoded->problem->character;
    return c == U'\uFFFD' ? std::string("text that is not UTF-8")
                          : CodePointName(c) + " is in none of the printer's tables";
  }
  return {};
}

TableBytes Refused(std::string why) {
  const bool unavailable = why == kTableUnavailable;
  return TableBytes{{}, std::move(why), unavailable};
}

// GS ! n: width and height multiples minus one.
std::uint8_t SizeByte(int width, int height) {
  return static_cast<std::uint8_t>((std::clamp(width, 1, 8) - 1) << 4 | (std::clamp(height, 1, 8) - 1));
}

// The spans of `line` without the plain spaces that pad its end: they
// print nothing, and a line filled to its last cell may make a printer
// feed an empty line after it (only a rule has to reach that cell).
std::vector<PrintedSpan> WithoutTrailingPadding(const PrintedLine& line) {
  std::vector<PrintedSpan> spans = line.spans;
  while (!spans.empty() && spans.back().style.IsPlain()) {
    std::string& text = spans.back().utf8;
    const std::size_t last = text.find_last_not_of(' ');
    if (last != std::string::npos) {
      text.resize(last + 1);
      break;
    }
    spans.pop_back();
  }
  return spans;
}

std::string LayoutProblem(const RowLayout& layout, int paperCells) {
  if (layout.tooWide) return "the columns are wider than the paper's " + std::to_string(paperCells) + " cells";
  if (layout.squeezedColumns > 0) return "a column is left no room on the paper";
  if (layout.droppedCharacters > 0) return "a character is wider than its column";
  return {};
}

}  // namespace

TableBytes RowBytes(const RowRequest& row, const PrinterProfile& profile, const TextTables& tables,
                    TextEncoderState& state) {
  const std::size_t n = row.cells.size();
  if (n == 0 || row.widths.size() != n || row.aligns.size() != n) return Refused("a row needs a column for each cell");
  if (row.paperCells <= 0) return Refused("the paper has no cells");
  std::vector<TableCell> cells(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsWellFormedUtf8(row.cells[i])) return Refused("cell " + std::to_string(i + 1) + " is not UTF-8");
    cells[i].text = StyledText{StyledRun{row.cells[i], row.style}};
    cells[i].align = row.aligns[i];
  }
  TableSettings settings;
  settings.paperCells = row.paperCells;
  settings.borderCells = 0;  // the widths given are the columns' whole room
  settings.rowAlign = Alignment::kLeft;
  const RowLayout layout = LayoutRow(cells, row.widths, settings);
  if (std::string problem = LayoutProblem(layout, row.paperCells); !problem.empty()) return Refused(problem);

  // Encoded on a copy: a refusal part-way leaves the caller's state as it was.
  TextEncoderState now = state;
  Bytes out = {kEsc, esc::kAlign, 0};
  if (row.style.emphasis) out.insert(out.end(), {kEsc, esc::kEmphasized, 1});
  int size = -1;  // GS ! as last sent; -1: not sent by this row
  for (const PrintedLine& line : layout.lines) {
    for (const PrintedSpan& span : WithoutTrailingPadding(line)) {
      // The layout pads at normal size; the row's height stays, so the
      // line keeps one baseline.
      const int width = span.style.IsPlain() ? 1 : row.style.width;
      const std::uint8_t wanted = SizeByte(width, row.style.height);
      if (wanted != size) {
        out.insert(out.end(), {kGs, gs::kCharacterSize, wanted});
        size = wanted;
      }
      const std::optional<EncodedText> encoded = Encode(span.utf8, profile, tables, now, tables.unprintable);
      if (std::string why = WhyNotEncoded(encoded); !why.empty()) return Refused(why);
      out.insert(out.end(), encoded->bytes.begin(), encoded->bytes.end());
    }
    out.push_back(kLf);
  }
  if (size > 0) out.insert(out.end(), {kGs, gs::kCharacterSize, 0});
  if (row.style.emphasis) out.insert(out.end(), {kEsc, esc::kEmphasized, 0});
  state = now;
  return TableBytes{std::move(out), {}};
}

TableBytes RuleBytes(int paperCells, char32_t drawing, const PrinterProfile& profile, const TextTables& tables,
                     TextEncoderState& state) {
  if (paperCells <= 0) return Refused("the paper has no cells");
  // The cells a drawing takes as the printer prints it: any character of the
  // two-byte mode is as wide as a Chinese one, whatever its own width.
  const auto measure = [&](char32_t c, std::string& why) -> int {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      why = "the drawing is not a character";
      return 0;
    }
    if (IsControl(c) || CellsOf(c) == 0) {
      why = CodePointName(c) + " does not draw a line";
      return 0;
    }
    std::string one;
    AppendUtf8(one, c);
    TextEncoderState fresh;
    const std::optional<EncodedText> encoded =
        Encode(one, profile, tables, fresh, UnprintableCharacter::kRefuse);
    why = WhyNotEncoded(encoded);
    if (!why.empty()) return 0;
    return c < 0x80 ? 1 : fresh.twoByte ? 2 : CellsOf(c);
  };
  std::string why;
  int each = 0;
  if (drawing == 0) {
    drawing = kBoxDrawingLine;
    if (measure(drawing, why) != 1) drawing = U'-';
    why.clear();
    each = 1;
  } else {
    each = measure(drawing, why);
    if (each == 0) return Refused(why);
  }
  std::string text;
  for (int i = 0; i < paperCells / each; ++i) AppendUtf8(text, drawing);

  // Converted from a state not known, as it was measured: the table that
  // holds the drawing in one cell is selected even when another is in force.
  TextEncoderState now;
  const std::optional<EncodedText> encoded = Encode(text, profile, tables, now, UnprintableCharacter::kRefuse);
  if (std::string problem = WhyNotEncoded(encoded); !problem.empty()) return Refused(problem);
  Bytes out = {kEsc, esc::kAlign, 0, kGs, gs::kCharacterSize, 0};
  out.insert(out.end(), encoded->bytes.begin(), encoded->bytes.end());
  out.push_back(kLf);
  state = now;
  return TableBytes{std::move(out), {}};
}

}  // namespace pelcor::layout
