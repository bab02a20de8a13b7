#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/table_layout.h"
#include "profiles/printer_profile.h"
#include "text/text_encoder.h"

namespace pelcor::layout {

// Which tables the text of a row goes into: the profile's (tableName
// empty) or the one the caller names (see EncodeTextInTable).
struct TextTables {
  std::string tableName;
  UnprintableCharacter unprintable = UnprintableCharacter::kRefuse;
};

// One row of a table as its caller asks for it: the text of each cell, and
// for each its column's width and alignment.
struct RowRequest {
  std::vector<std::string> cells;   // UTF-8; a '\n' breaks the cell's line there
  std::vector<ColumnWidth> widths;  // one per cell: kCells or kShare
  std::vector<Alignment> aligns;    // one per cell
  TextStyle style;                  // width, height and emphasis of the whole row
  int paperCells = 48;
};

// Printer bytes, or why there are none.
struct TableBytes {
  std::vector<std::uint8_t> bytes;
  std::string problem;  // not empty: bytes is empty, nothing may be sent
  bool tableUnavailable = false;  // the problem is this system's: it lacks the table named
};

// The bytes that print `row` as laid out by LayoutRow: ESC a 0 (the row
// is laid out across the whole paper from its left edge), the size with
// GS ! (the padding between columns at normal width, so that it takes the
// cells the layout counted), ESC E around an emphasised row, each line's
// text through the encoder ending in LF, and the printer left at normal
// size. Refused: text that is not UTF-8, a character no table holds (as
// `tables` says), columns wider than the paper, a column left no room, a
// character wider than its column.
TableBytes RowBytes(const RowRequest& row, const PrinterProfile& profile, const TextTables& tables,
                    TextEncoderState& state);

// The bytes of a line across `paperCells` cells drawn with `drawing`; 0
// chooses the box-drawing line U+2500 when one of the printer's one-byte
// tables holds it, else '-'. A drawing that is a control character or a
// combining mark, or that no table holds, is refused.
TableBytes RuleBytes(int paperCells, char32_t drawing, const PrinterProfile& profile, const TextTables& tables,
                     TextEncoderState& state);

}  // namespace pelcor::layout
