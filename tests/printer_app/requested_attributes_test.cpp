// Get-... requests whose requested-attributes list is long: a name given
// thousands of times is answered as if given once (before, a list repeating
// "all" took the server minutes and then answered less than "all"), and
// thousands of names nobody knows get an answer with just the known ones.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

// How often each attribute of the group came back; empty when no
// successful answer came (within 30 s: a quadratic server takes minutes).
using NameCounts = std::map<std::string, int>;

NameCounts AskFor(int port, ipp_t* request, const std::string& resource, const std::vector<std::string>& names,
                  ipp_tag_t group) {
  std::vector<const char*> values;
  for (const std::string& name : names) values.push_back(name.c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(values.size()),
                nullptr, values.data());
  ipp_t* response = SendRequest(port, request, resource, 30s);
  NameCounts counts;
  if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
      if (ippGetGroupTag(a) == group && ippGetName(a) != nullptr) ++counts[ippGetName(a)];
    }
  }
  ippDelete(response);
  return counts;
}

std::vector<std::string> Repeated(const std::vector<std::string>& names, int times) {
  std::vector<std::string> list;
  for (int i = 0; i < times; ++i) list.insert(list.end(), names.begin(), names.end());
  return list;
}

class RequestedAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  }

  NameCounts PrinterAnswer(const std::vector<std::string>& names) {
    return AskFor(server_.Port(), NewPrinterRequest(server_.Port(), "receipt", IPP_OP_GET_PRINTER_ATTRIBUTES),
                  "/ipp/print/receipt", names, IPP_TAG_PRINTER);
  }
  NameCounts SystemAnswer(const std::vector<std::string>& names) {
    return AskFor(server_.Port(), NewSystemRequest(server_.Port(), IPP_OP_GET_SYSTEM_ATTRIBUTES), "/ipp/system",
                  names, IPP_TAG_SYSTEM);
  }

  AppServer server_;
};

void ExpectEachOnce(const NameCounts& counts) {
  for (const auto& [name, count] : counts) EXPECT_EQ(count, 1) << name;
}

struct RepeatCase {
  const char* what;
  std::vector<std::string> names;  // given once in the reference request
  int times;                       // and this many times over in the long one
};

TEST_F(RequestedAttributesTest, APrinterAnswersARepeatedListAsTheListGivenOnce) {
  const std::vector<RepeatCase> cases = {
      {"all", {"all"}, 3000},
      {"two names", {"printer-name", "printer-state"}, 2000},
      {"groups and a name", {"printer-description", "job-template", "printer-name"}, 1000},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.what);
    const NameCounts once = PrinterAnswer(c.names);
    ASSERT_FALSE(once.empty());
    const NameCounts repeated = PrinterAnswer(Repeated(c.names, c.times));
    EXPECT_EQ(repeated, once);
    ExpectEachOnce(repeated);
  }
  // "all" is everything, more than the named groups together.
  EXPECT_GT(PrinterAnswer({"all"}).size(), PrinterAnswer({"printer-description", "job-template"}).size());
  EXPECT_EQ(PrinterAnswer({"printer-name", "printer-state"}).size(), 2u);
}

TEST_F(RequestedAttributesTest, TheSystemAnswersARepeatedAllAsOneAll) {
  const NameCounts once = SystemAnswer({"all"});
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(SystemAnswer(Repeated({"all"}, 3000)), once);
}

TEST_F(RequestedAttributesTest, TenThousandUnknownNamesLeaveJustTheKnownOnes) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("x-no-such-attribute-" + std::to_string(i));
  names.push_back("printer-name");
  names.push_back("printer-state");
  const NameCounts answer = PrinterAnswer(names);
  EXPECT_EQ(answer, (NameCounts{{"printer-name", 1}, {"printer-state", 1}}));
  ASSERT_TRUE(server_.Running()) << server_.Log();
}

}  // namespace
}  // namespace pelcor::test
