#include "pdf/page_list.h"

#include <charconv>

namespace pelcor::pdf {

namespace {

// A page number from 1 up; 0 when the text is not one.
int PageNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) return 0;
  return number;
}

std::string Unusable(std::string_view item) {
  return "the page list has \"" + std::string(item) + "\": pages are numbers from 1, ranges like 1-3, joined by commas";
}

}  // namespace

PageList ReadPageList(std::string_view text, int pageCount) {
  PageList list;
  if (text.empty()) {
    for (int i = 0; i < pageCount; ++i) list.indexes.push_back(i);
    return list;
  }
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const int first = PageNumber(item.substr(0, dash));
    const int last = dash == std::string_view::npos ? first : PageNumber(item.substr(dash + 1));
    if (first == 0 || last == 0 || last < first) return {{}, Unusable(item)};
    if (last > pageCount) {
      return {{}, "page " + std::to_string(last) + " was asked for; the document has " + std::to_string(pageCount)};
    }
    // A document has at most a few hundred pages: the list stays small
    // unless the same pages are asked for many times over.
    if (list.indexes.size() + static_cast<std::size_t>(last - first + 1) > 10000) {
      return {{}, "the page list asks for more than 10000 pages"};
    }
    for (int page = first; page <= last; ++page) list.indexes.push_back(page - 1);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return list;
}

}  // namespace pelcor::pdf
