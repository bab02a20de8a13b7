#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "layout/table_layout.h"

namespace pelcor::receipt {

// The styled text of one column of receipt markup: `~` a space, `_`
// underline, `"` emphasis and `` ` `` invert switched on and off, runs of
// `^` choosing a character size, `\` escaping. `problems` gets a sentence
// for each thing that was not printed as written.
layout::StyledText ReadMarkupText(std::string_view column, std::vector<std::string>& problems);
// The same into `text`, whose runs' room is used again (a reader going
// from line to line makes its strings once).
void ReadMarkupText(std::string_view column, std::vector<std::string>& problems, layout::StyledText& text);

// The character size a run of `count` carets asks: 1 double width, 2 double
// height, 3 to 7 and more 2x to 6x both ways. Writing the same run again
// returns to normal size.
void SizeOfCarets(int count, int& width, int& height);

// True when `column` is one or more of `character` and nothing else.
bool IsMadeOf(std::string_view column, char character);

}  // namespace pelcor::receipt
