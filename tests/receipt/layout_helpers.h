#pragma once

#include <string>
#include <vector>

#include "layout/cell_width.h"
#include "layout/table_layout.h"

namespace pelcor::layout::test {

// One character of a printed line and the cells it covers.
struct PlacedCharacter {
  int start = 0;
  int cells = 0;
  char32_t character = 0;
  TextStyle style;
};

// Where every character of `line` lands, counted independently of the
// layout's own bookkeeping.
inline std::vector<PlacedCharacter> Place(const PrintedLine& line) {
  std::vector<PlacedCharacter> placed;
  int at = 0;
  for (const PrintedSpan& span : line.spans) {
    for (std::size_t i = 0; i < span.utf8.size();) {
      const char32_t c = NextCharacter(span.utf8, i);
      const int cells = CellsOf(c) * span.style.width;
      placed.push_back({at, cells, c, span.style});
      at += cells;
    }
  }
  return placed;
}

inline int CellsOfPlaced(const PrintedLine& line) {
  int cells = 0;
  for (const PlacedCharacter& p : Place(line)) cells += p.cells;
  return cells;
}

}  // namespace pelcor::layout::test
