#include "layout/table_layout.h"

#include <algorithm>
#include <numeric>

#include "layout/cell_width.h"

namespace pelcor::layout {
namespace {

// One character as placed: its bytes (with any combining marks after it),
// style and cells at its size.
struct Atom {
  std::string utf8;
  TextStyle style;
  int cells = 0;
  bool space = false;
  bool forcedBreak = false;
};

std::vector<Atom> AtomsOf(const StyledText& text) {
  std::vector<Atom> atoms;
  std::size_t bytes = 0;
  for (const StyledRun& run : text) bytes += run.utf8.size();
  atoms.reserve(bytes);  // at most one atom a byte: the vector never moves its atoms
  for (const StyledRun& run : text) {
    const int scale = std::clamp(run.style.width, 1, 8);
    for (std::size_t at = 0; at < run.utf8.size();) {
      const char32_t c = NextCharacter(run.utf8, at);
      if (c == U'\n') {
        atoms.push_back(Atom{{}, run.style, 0, false, true});
        continue;
      }
      if (IsControl(c)) continue;  // a control character would upset the printer's line
      const int cells = CellsOf(c);
      if (cells == 0 && !atoms.empty() && !atoms.back().forcedBreak) {
        AppendUtf8(atoms.back().utf8, c);  // a combining mark stays with its base character
        continue;
      }
      Atom atom{{}, run.style, cells * scale, c == U' ', false};
      AppendUtf8(atom.utf8, c);
      atoms.push_back(std::move(atom));
    }
  }
  return atoms;
}

void AddSpan(std::vector<PrintedSpan>& spans, const std::string& utf8, const TextStyle& style, int cells) {
  if (cells == 0 && utf8.empty()) return;
  if (!spans.empty() && spans.back().style == style) {
    spans.back().utf8 += utf8;
    spans.back().cells += cells;
    return;
  }
  spans.push_back(PrintedSpan{utf8, style, cells});
}

void AddSpaces(std::vector<PrintedSpan>& spans, int cells) {
  if (cells <= 0) return;
  // Appended in place: padding is most of a receipt's cells, and a string
  // of it made first would be one more allocation a cell.
  if (spans.empty() || !(spans.back().style == TextStyle{})) spans.push_back(PrintedSpan{{}, TextStyle{}, 0});
  spans.back().utf8.append(static_cast<std::size_t>(cells), ' ');
  spans.back().cells += cells;
}

// Builds the lines of one column from its atoms.
class LineBuilder {
 public:
  explicit LineBuilder(std::vector<WrappedLine>& lines) : lines_(lines) {}

  void Emit(std::vector<Atom>& atoms, bool trimTrailingSpaces) {
    if (trimTrailingSpaces) {
      while (!atoms.empty() && atoms.back().space) atoms.pop_back();
      if (atoms.empty()) return;  // a wrap never makes a line of spaces alone
    }
    WrappedLine line;
    for (const Atom& atom : atoms) {
      AddSpan(line.spans, atom.utf8, atom.style, atom.cells);
      line.cells += atom.cells;
    }
    lines_.push_back(std::move(line));
    atoms.clear();
  }

 private:
  std::vector<WrappedLine>& lines_;
};

int CellsIn(const std::vector<Atom>& atoms) {
  int cells = 0;
  for (const Atom& atom : atoms) cells += atom.cells;
  return cells;
}

// Where the last word of `line` starts, when a space run with text before
// it separates it from the rest; 0 when the line is one word.
std::size_t LastWordStart(const std::vector<Atom>& line) {
  std::size_t i = line.size();
  while (i > 0 && !line[i - 1].space) --i;
  std::size_t spacesStart = i;
  while (spacesStart > 0 && line[spacesStart - 1].space) --spacesStart;
  return spacesStart > 0 ? i : 0;
}

}  // namespace

int PrintedLine::Cells() const {
  int cells = 0;
  for (const PrintedSpan& span : spans) cells += span.cells;
  return cells;
}

std::string PrintedLine::Text() const {
  std::string text;
  for (const PrintedSpan& span : spans) text += span.utf8;
  return text;
}

namespace {

// What a row needs to know of a column's text before placing it.
struct TextMeasure {
  int natural = 0;               // the cells of its widest forced line
  bool everyCharacterHasCells = true;  // no line end, control character or combining mark
};

TextMeasure MeasureText(const StyledText& text) {
  // The cells AtomsOf would give, counted without making the atoms: control
  // characters and combining marks take none, a line end starts again.
  TextMeasure measure;
  int current = 0;
  for (const StyledRun& run : text) {
    const int scale = std::clamp(run.style.width, 1, 8);
    for (std::size_t at = 0; at < run.utf8.size();) {
      const char32_t c = NextCharacter(run.utf8, at);
      const int cells = CellsOf(c);
      if (cells == 0) measure.everyCharacterHasCells = false;
      current = c == U'\n' ? 0 : current + cells * scale;
      measure.natural = std::max(measure.natural, current);
    }
  }
  return measure;
}

}  // namespace

int NaturalCells(const StyledText& text) { return MeasureText(text).natural; }

namespace {

// The one line of a text that fits its width as it is: no line end, no
// character without cells of its own (a control character or combining
// mark), and no more cells than the width. It is then its runs, joined
// where their styles agree - what the atoms would give, without making an
// atom a character. False (lines untouched) for any other text.
bool FitsOnOneLine(const StyledText& text, int width, std::vector<WrappedLine>& lines) {
  int cells = 0;
  for (const StyledRun& run : text) {
    const int scale = std::clamp(run.style.width, 1, 8);
    for (std::size_t at = 0; at < run.utf8.size();) {
      const int c = CellsOf(NextCharacter(run.utf8, at));
      if (c == 0) return false;
      cells += c * scale;
    }
  }
  if (cells > width) return false;
  WrappedLine line;
  for (const StyledRun& run : text) {
    if (run.utf8.empty()) continue;
    const int scale = std::clamp(run.style.width, 1, 8);
    const int runCells = CellsOf(run.utf8) * scale;
    AddSpan(line.spans, run.utf8, run.style, runCells);
    line.cells += runCells;
  }
  if (!line.spans.empty()) lines.push_back(std::move(line));
  return true;
}

}  // namespace

std::vector<WrappedLine> WrapText(const StyledText& text, int width, bool wrap, int* dropped) {
  std::vector<WrappedLine> lines;
  if (width <= 0) return lines;  // a hidden column prints nothing
  if (FitsOnOneLine(text, width, lines)) return lines;
  LineBuilder builder(lines);
  std::vector<Atom> line;
  int cells = 0;
  bool skipSpaces = false;  // the spaces where a line was wrapped are not printed
  bool cutOff = false;      // without wrapping, the rest up to the next forced break
  bool endsWithBreak = false;
  for (Atom& atom : AtomsOf(text)) {
    endsWithBreak = atom.forcedBreak;
    if (atom.forcedBreak) {
      builder.Emit(line, false);
      cells = 0;
      skipSpaces = cutOff = false;
      continue;
    }
    if (cutOff) continue;
    if (atom.cells > width) {
      if (dropped) ++*dropped;
      continue;
    }
    const bool fits = cells + atom.cells <= width;
    if (atom.space) {
      if (skipSpaces) continue;
      if (!fits) {
        cutOff = !wrap;
        if (wrap) {
          builder.Emit(line, true);
          cells = 0;
          skipSpaces = true;
        }
        continue;
      }
    } else if (!fits) {
      if (!wrap) {
        cutOff = true;
        continue;
      }
      // Carry the last word over when the line has one before a space,
      // else break the word here.
      const std::size_t wordStart = LastWordStart(line);
      std::vector<Atom> word;
      if (wordStart > 0) {
        word.assign(line.begin() + static_cast<std::ptrdiff_t>(wordStart), line.end());
        line.resize(wordStart);
      }
      builder.Emit(line, true);
      line = std::move(word);
      cells = CellsIn(line);
      if (cells + atom.cells > width) {
        builder.Emit(line, false);
        cells = 0;
      }
    }
    skipSpaces = false;
    cells += atom.cells;
    line.push_back(std::move(atom));
  }
  if (!line.empty() || endsWithBreak) builder.Emit(line, false);
  return lines;
}

std::vector<int> ResolveColumnWidths(const std::vector<ColumnWidth>& requested,
                                     const std::vector<int>& natural, int available, bool* tooWide) {
  const std::size_t n = requested.size();
  std::vector<int> result(n, 0);
  available = std::max(available, 0);
  if (tooWide) *tooWide = false;

  int remaining = available;
  for (std::size_t i = 0; i < n; ++i) {
    if (requested[i].kind != ColumnWidth::Kind::kCells) continue;
    const int asked = std::max(requested[i].value, 0);
    result[i] = std::min(asked, remaining);
    if (asked > remaining && tooWide) *tooWide = true;
    remaining -= result[i];
  }

  std::vector<std::size_t> autos, shares;
  for (std::size_t i = 0; i < n; ++i) {
    if (requested[i].kind == ColumnWidth::Kind::kAuto) autos.push_back(i);
    if (requested[i].kind == ColumnWidth::Kind::kShare) shares.push_back(i);
  }
  const auto naturalOf = [&](std::size_t i) { return i < natural.size() ? std::max(natural[i], 0) : 0; };

  // Automatic columns: their own width, or the widest cut down to a common
  // cap when they do not all fit, the cells the cap leaves going one each to
  // the columns it cut.
  int autoTotal = 0;
  for (std::size_t i : autos) autoTotal += naturalOf(i);
  if (autoTotal <= remaining) {
    for (std::size_t i : autos) result[i] = naturalOf(i);
  } else {
    int cap = 0;
    const auto sumUnder = [&](int c) {
      int sum = 0;
      for (std::size_t i : autos) sum += std::min(naturalOf(i), c);
      return sum;
    };
    while (sumUnder(cap + 1) <= remaining) ++cap;
    int leftover = remaining - sumUnder(cap);
    for (std::size_t i : autos) {
      result[i] = std::min(naturalOf(i), cap);
      if (naturalOf(i) > cap && leftover > 0) {
        ++result[i];
        --leftover;
      }
    }
  }
  for (std::size_t i : autos) remaining -= result[i];

  const std::vector<std::size_t>& sharing = shares.empty() ? autos : shares;
  if (remaining > 0 && !sharing.empty()) {
    long totalWeight = 0;
    for (std::size_t i : sharing) totalWeight += shares.empty() ? 1 : std::max(requested[i].value, 1);
    int given = 0;
    for (std::size_t i : sharing) {
      const long weight = shares.empty() ? 1 : std::max(requested[i].value, 1);
      const int part = static_cast<int>(remaining * weight / totalWeight);
      result[i] += part;
      given += part;
    }
    for (std::size_t k = 0; given < remaining; k = (k + 1) % sharing.size(), ++given) ++result[sharing[k]];
  }
  return result;
}

RowLayout LayoutRow(const std::vector<TableCell>& cells, const std::vector<ColumnWidth>& widths,
                    const TableSettings& settings) {
  RowLayout layout;
  const std::size_t n = cells.size();
  std::vector<ColumnWidth> requested(n, ColumnWidth::Share());
  std::vector<int> natural(n, 0);
  // What is known of each column on the way; one vector rather than one a
  // fact, as every row of a receipt comes here.
  struct ColumnPlan {
    bool everyCharacterHasCells = true;
    bool shown = false;
    bool asWritten = false;  // placed straight from its runs
    std::vector<WrappedLine> wrapped;
  };
  std::vector<ColumnPlan> plans(n);
  int visible = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i < widths.size()) requested[i] = widths[i];
    const TextMeasure measure = MeasureText(cells[i].text);
    natural[i] = measure.natural;
    plans[i].everyCharacterHasCells = measure.everyCharacterHasCells;
    const bool hidden = requested[i].kind == ColumnWidth::Kind::kCells && requested[i].value <= 0;
    if (!hidden) ++visible;
  }
  const int border = std::max(settings.borderCells, 0);
  const int available = settings.paperCells - border * std::max(visible - 1, 0);
  layout.columnWidths = ResolveColumnWidths(requested, natural, available, &layout.tooWide);

  // A column left no room at all is not printed, nor a border for it.
  int shownCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool hidden = requested[i].kind == ColumnWidth::Kind::kCells && requested[i].value <= 0;
    plans[i].shown = layout.columnWidths[i] > 0;
    if (!hidden && !plans[i].shown) ++layout.squeezedColumns;
    if (plans[i].shown) ++shownCount;
  }
  int rowCells = border * std::max(shownCount - 1, 0);
  for (int w : layout.columnWidths) rowCells += w;
  const int spare = std::max(settings.paperCells - rowCells, 0);
  const int offset = settings.rowAlign == Alignment::kLeft    ? 0
                     : settings.rowAlign == Alignment::kRight ? spare
                                                              : spare / 2;

  // A text that fits its column as it is (what FitsOnOneLine accepts) is
  // placed straight from its runs: most columns of a receipt are such, and
  // wrapping them would copy each run once more.
  std::size_t lineCount = 1;
  for (std::size_t i = 0; i < n; ++i) {
    ColumnPlan& plan = plans[i];
    if (cells[i].fill != 0 && layout.columnWidths[i] > 0) {
      const PrintedLine rule = RuleLine(layout.columnWidths[i], cells[i].fill);
      plan.wrapped.push_back(WrappedLine{rule.spans, rule.Cells()});
    } else if (cells[i].fill == 0 && layout.columnWidths[i] > 0 && plan.everyCharacterHasCells &&
               natural[i] <= layout.columnWidths[i]) {
      plan.asWritten = true;
    } else {
      plan.wrapped = WrapText(cells[i].text, layout.columnWidths[i], settings.wrap, &layout.droppedCharacters);
    }
    lineCount = std::max(lineCount, plan.wrapped.size());
  }

  layout.columnStarts.assign(n, -1);
  layout.lines.reserve(lineCount);
  for (std::size_t row = 0; row < lineCount; ++row) {
    PrintedLine line;
    // The plain first span is made with room for the whole line, which it
    // mostly becomes (padding and plain text join it); left empty, it is
    // taken away at the end.
    line.spans.reserve(4);
    line.spans.push_back(PrintedSpan{{}, TextStyle{}, 0});
    line.spans.back().utf8.reserve(static_cast<std::size_t>(std::max(settings.paperCells, 0)));
    AddSpaces(line.spans, offset);
    int at = offset;
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
      const int width = layout.columnWidths[i];
      const ColumnPlan& plan = plans[i];
      if (!plan.shown) continue;
      if (!first && border > 0) {
        // The drawing sits in the border's middle cell.
        const int before = (border - 1) / 2;
        AddSpaces(line.spans, before);
        if (settings.borderCharacter == U' ' || CellsOf(settings.borderCharacter) != 1) {
          AddSpaces(line.spans, 1);
        } else {
          std::string drawing;
          AppendUtf8(drawing, settings.borderCharacter);
          AddSpan(line.spans, drawing, TextStyle{}, 1);
        }
        AddSpaces(line.spans, border - before - 1);
        at += border;
      }
      first = false;
      layout.columnStarts[i] = at;
      if (plan.asWritten && row == 0 && natural[i] > 0) {
        const int pad = width - natural[i];
        const int left = cells[i].align == Alignment::kLeft    ? 0
                         : cells[i].align == Alignment::kRight ? pad
                                                               : pad / 2;
        AddSpaces(line.spans, left);
        for (const StyledRun& run : cells[i].text) {
          if (run.utf8.empty()) continue;
          AddSpan(line.spans, run.utf8, run.style, CellsOf(run.utf8) * std::clamp(run.style.width, 1, 8));
        }
        AddSpaces(line.spans, pad - left);
      } else if (row < plan.wrapped.size()) {
        const WrappedLine& piece = plan.wrapped[row];
        const int pad = std::max(width - piece.cells, 0);
        const int left = cells[i].align == Alignment::kLeft    ? 0
                         : cells[i].align == Alignment::kRight ? pad
                                                               : pad / 2;
        AddSpaces(line.spans, left);
        for (const PrintedSpan& span : piece.spans) AddSpan(line.spans, span.utf8, span.style, span.cells);
        AddSpaces(line.spans, pad - left);
      } else {
        AddSpaces(line.spans, width);
      }
      at += width;
    }
    AddSpaces(line.spans, settings.paperCells - line.Cells());
    if (line.spans.front().utf8.empty() && line.spans.front().cells == 0) line.spans.erase(line.spans.begin());
    layout.lines.push_back(std::move(line));
  }
  return layout;
}

PrintedLine RuleLine(int cells, char32_t drawing) {
  PrintedLine line;
  int each = CellsOf(drawing);
  if (each == 0) {
    drawing = U'-';
    each = 1;
  }
  std::string text;
  const int count = std::max(cells, 0) / each;
  for (int i = 0; i < count; ++i) AppendUtf8(text, drawing);
  AddSpan(line.spans, text, TextStyle{}, count * each);
  AddSpaces(line.spans, std::max(cells, 0) - count * each);
  return line;
}

int PaperCells(const PrinterProfile& profile, int fallback) {
  if (profile.fonts.empty()) return fallback;
  const ProfileFont& fontA = profile.fonts.front();
  if (fontA.charsPerLine > 0) return fontA.charsPerLine;
  if (profile.printableDots > 0 && fontA.cellWidthDots > 0) return profile.printableDots / fontA.cellWidthDots;
  return fallback;
}

}  // namespace pelcor::layout
