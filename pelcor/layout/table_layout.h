#pragma once

#include <string>
#include <vector>

#include "profiles/printer_profile.h"

namespace pelcor::layout {

// How a piece of text is printed. Width and height are the printer's
// character size multiples (GS !): a character at width 2 takes twice its
// cells of the paper's line.
struct TextStyle {
  bool emphasis = false;
  bool underline = false;
  bool invert = false;
  int width = 1;   // 1..8
  int height = 1;  // 1..8

  bool operator==(const TextStyle&) const = default;
  bool IsPlain() const { return *this == TextStyle{}; }
};

enum class Alignment { kLeft, kCenter, kRight };

// Text of one column as its writer gave it: pieces in their styles. A '\n'
// inside a piece breaks the line there whatever the room left.
struct StyledRun {
  std::string utf8;
  TextStyle style;
};
using StyledText = std::vector<StyledRun>;

// A piece of a printed line in one style, with the cells it takes.
struct PrintedSpan {
  std::string utf8;
  TextStyle style;
  int cells = 0;
};

// One printed line: spans that together fill the paper's width, padding
// included, so that any text encoder prints it as laid out.
struct PrintedLine {
  std::vector<PrintedSpan> spans;
  int Cells() const;
  std::string Text() const;  // every span's text, styles left out
};

// How wide a column is: its text's own width (kAuto), a share of what the
// fixed and automatic columns leave (kShare, by weight), or a number of
// cells (kCells; 0 hides the column).
struct ColumnWidth {
  enum class Kind { kAuto, kShare, kCells };
  Kind kind = Kind::kShare;
  int value = 1;  // kShare: weight (at least 1); kCells: cells
  static ColumnWidth Auto() { return {Kind::kAuto, 0}; }
  static ColumnWidth Share(int weight = 1) { return {Kind::kShare, weight}; }
  static ColumnWidth Cells(int cells) { return {Kind::kCells, cells}; }
};

struct TableCell {
  StyledText text;
  Alignment align = Alignment::kLeft;
  char32_t fill = 0;  // not 0: the column is a rule drawn with it, `text` unused
};

struct TableSettings {
  int paperCells = 48;            // the paper's line in normal-size cells
  int borderCells = 1;            // between two columns
  char32_t borderCharacter = U' ';  // drawn in the middle cell of a border
  bool wrap = true;               // false: text beyond its column is cut off
  Alignment rowAlign = Alignment::kCenter;  // where a row narrower than the paper sits
};

struct RowLayout {
  std::vector<PrintedLine> lines;
  std::vector<int> columnWidths;  // cells of each column as laid out
  std::vector<int> columnStarts;  // the cell each column starts at (-1: hidden)
  int droppedCharacters = 0;      // wider than their column even on a line of their own
  bool tooWide = false;           // the fixed widths asked more than the paper holds
  int squeezedColumns = 0;        // columns left no cell at all, though not hidden
};

// The widths of the columns of a row on `available` cells (borders already
// taken off). Fixed columns take their cells; automatic ones their text's
// width (`natural`), the widest given up first when they do not all fit;
// shares split the rest by weight, and with no share the automatic columns
// split it evenly. Fixed widths beyond `available` are cut from the right.
std::vector<int> ResolveColumnWidths(const std::vector<ColumnWidth>& requested,
                                     const std::vector<int>& natural, int available,
                                     bool* tooWide = nullptr);

// The cells the widest forced line of `text` takes, sizes counted.
int NaturalCells(const StyledText& text);

// The lines of `text` in a column `width` cells wide, each with the cells
// it takes: wrapped at spaces, a word longer than the column broken where
// it must be (never inside a character), lines cut at the width when `wrap`
// is off. Characters wider than the column are left out and counted.
struct WrappedLine {
  std::vector<PrintedSpan> spans;
  int cells = 0;
};
std::vector<WrappedLine> WrapText(const StyledText& text, int width, bool wrap, int* dropped);

// One row of a table laid out as printed lines: each column's text wrapped
// in its column, the columns side by side at the same cells on every line,
// short columns filled with blank lines.
RowLayout LayoutRow(const std::vector<TableCell>& cells, const std::vector<ColumnWidth>& widths,
                    const TableSettings& settings);

// A line of `cells` cells drawn with `drawing` (a two-cell character is
// repeated as often as it fits, a space fills an odd cell left).
PrintedLine RuleLine(int cells, char32_t drawing);

// The paper's line in normal-size cells for a printer: font A's characters
// per line, else the printable dots over font A's cell width, else
// `fallback`.
int PaperCells(const PrinterProfile& profile, int fallback = 48);

}  // namespace pelcor::layout
