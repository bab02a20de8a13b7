/*
 * Checks the page-list reader against a table of inputs: page numbers counted from 1 become
 * indexes counted from 0, kept in the order written, repeats included.
 */
#include <gtest/gtest.h>

#include "pdf/page_list.h"

namespace pelcor::pdf {
namespace {

struct ListCase {
  const char* text;
  int pageCount;
  std::vector<int> indexes;  // empty: refused
};

TEST(PageList, ReadAgainstTheDocument) {
  const ListCase cases[] = {
      {"", 3, {0, 1, 2}},     {"1-3", 5, {0, 1, 2}}, {"1-3,5", 5, {0, 1, 2, 4}}, {"5,1", 5, {4, 0}},
      {"2,2", 2, {1, 1}},     {"4", 3, {}},          {"0", 3, {}},               {"3-1", 3, {}},
      {"1,", 3, {}},          {",1", 3, {}},         {"1-", 3, {}},              {"a", 3, {}},
      {"1 - 2", 3, {}},       {"-1", 3, {}},         {"99999999999", 3, {}},
  };
  for (const ListCase& c : cases) {
    const PageList list = ReadPageList(c.text, c.pageCount);
    EXPECT_EQ(list.indexes, c.indexes) << '"' << c.text << '"';
    // A refusal must carry a reason and an accepted list none, so exactly one of the two is empty.
    EXPECT_EQ(list.reason.empty(), !c.indexes.empty()) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace pelcor::pdf
