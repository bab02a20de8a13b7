#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelcor::pdf {

// The pages a caller chose, as indexes from 0 in the order given, or the
// reason the list cannot be used.
struct PageList {
  std::vector<int> indexes;
  std::string reason;
};

// "1-3,5" (pages counted from 1; ranges low to high; repeats print again)
// against a document of pageCount pages. Empty text: every page.
PageList ReadPageList(std::string_view text, int pageCount);

}  // namespace pelcor::pdf
