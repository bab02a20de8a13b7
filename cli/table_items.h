#pragma once

// `pelcor print --row/--rule`: the column specs and rows as the user types
// them, checked, and turned into bytes through the library's table exports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pelcor.h"

namespace pelcor_cli {

// The column settings in force for the rows that follow them.
struct TableSettings {
  std::vector<ZqColumn> columns;  // empty: every column an even share, left-aligned
  std::vector<std::int32_t> aligns;  // empty: every column left-aligned
  int size = 1;                   // width and height multiple of the text
};

// "24,8,16" (a 0 or '*' is an even share of what the others leave); a
// message when the spec is wrong.
std::optional<std::string> ParseColumnWidths(const std::string& spec, TableSettings& settings);
// "l,r,c" (also left, right, centre/center); a message when wrong.
std::optional<std::string> ParseColumnAligns(const std::string& spec, TableSettings& settings);

// The cells of a row: '|' separates them, "\|" is a bar and "\\" a
// backslash within a cell.
std::vector<std::string> SplitRow(const std::string& row);

// Where a row or rule's text goes: a table the user named, or (empty) the
// tables of the link's printer, and what to do with a character none holds.
struct TableText {
  std::string encoding;
  bool replace = false;
};

// The bytes of a row laid out on the link's paper, or what is wrong with
// it for the user. `state` is the printer's table as the bytes before left it, and is
// brought up to date.
struct TableItemBytes {
  std::vector<std::uint8_t> bytes;
  std::string problem;
};
TableItemBytes RowBytes(ZqLink* link, const std::vector<std::string>& cells, const TableSettings& settings,
                        const TableText& text, ZqTextState& state);
TableItemBytes RuleBytes(ZqLink* link, const TableText& text, ZqTextState& state);

}  // namespace pelcor_cli
