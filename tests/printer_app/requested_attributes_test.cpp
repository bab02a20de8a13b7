// Get-... requests whose requested-attributes list is long: a name given
// thousands of times is answered as if given once (before, a list repeating
// "all" took the server minutes and then answered less than "all");
// thousands of names nobody knows get an answer with just the known ones,
// and a request too large to read cheaply is refused.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <regex>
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

std::vector<std::string> UnknownNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("x-no-such-attribute-" + std::to_string(i));
  return names;
}

ssize_t AppendTo(void* context, ipp_uchar_t* data, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), length);
  return static_cast<ssize_t>(length);
}

// Posts the request on a connection of its own and returns the HTTP status
// of the answer, 0 when the connection closed without one. (libcups's
// client sends a request again and again when the server closes on it.)
int PostOnce(int port, const std::string& resource, ipp_t* request) {
  std::string body;
  ippWriteIO(&body, AppendTo, 1, nullptr, request);
  ippDelete(request);
  const std::string head = "POST " + resource + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n";
  const std::string message = head + body;
  const int fd = ConnectToLoopback(port, 10s);
  std::string reply;
  if (fd >= 0) {
    // The server may stop reading part way: a failed send ends the sending.
    for (std::size_t sent = 0; sent < message.size();) {
      const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buffer[4096];
    ssize_t got = 0;
    while (reply.find("\r\n") == std::string::npos && (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
  }
  std::smatch match;
  return std::regex_search(reply, match, std::regex("^HTTP/1\\.[01] (\\d{3})")) ? std::stoi(match[1]) : 0;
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
    // PAPPL 1.3 answers a printer's first request for everything without
    // printer-strings-languages-supported, which it keeps among the
    // printer's attributes from then on: the answers compared below come
    // after that first one.
    PrinterAnswer({"all"});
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

// The printer's attributes do not grow with the requests it answers.
TEST_F(RequestedAttributesTest, ManyAnswersCarryEachAttributeOnce) {
  NameCounts last;
  for (int i = 0; i < 5; ++i) last = PrinterAnswer({"all"});
  ASSERT_EQ(last.count("printer-strings-languages-supported"), 1u);
  ExpectEachOnce(last);
}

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

TEST_F(RequestedAttributesTest, ThousandsOfUnknownNamesLeaveJustTheKnownOnes) {
  std::vector<std::string> names = UnknownNames(3000);
  names.push_back("printer-name");
  names.push_back("printer-state");
  const NameCounts answer = PrinterAnswer(names);
  EXPECT_EQ(answer, (NameCounts{{"printer-name", 1}, {"printer-state", 1}}));
  ASSERT_TRUE(server_.Running()) << server_.Log();
}

// The server reads requests through its own counting reader: empty values
// come through it too.
TEST_F(RequestedAttributesTest, EmptyValuesAreRead) {
  ipp_t* request = NewPrinterRequest(server_.Port(), "receipt", IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "x-empty-note", nullptr, "");
  EXPECT_EQ(AskFor(server_.Port(), request, "/ipp/print/receipt", {"printer-name"}, IPP_TAG_PRINTER),
            (NameCounts{{"printer-name", 1}}));
}

// Ten thousand names (about 300 KB of attributes) are more than any real
// request carries: refused, and the server goes on answering.
TEST_F(RequestedAttributesTest, TenThousandUnknownNamesAreRefusedAndTheServerGoesOn) {
  for (int round = 0; round < 2; ++round) {
    ipp_t* request = NewPrinterRequest(server_.Port(), "receipt", IPP_OP_GET_PRINTER_ATTRIBUTES);
    const std::vector<std::string> names = UnknownNames(10000);
    std::vector<const char*> values;
    for (const std::string& name : names) values.push_back(name.c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(values.size()), nullptr, values.data());
    const int status = PostOnce(server_.Port(), "/ipp/print/receipt", request);
    EXPECT_TRUE(status == 400 || status == 0) << status;
    ASSERT_TRUE(server_.Running()) << server_.Log();
    EXPECT_EQ(PrinterAnswer({"printer-name"}), (NameCounts{{"printer-name", 1}}));
  }
  EXPECT_NE(server_.Log().find("Refused a request whose attributes take more than 131072 bytes."), std::string::npos);
}

}  // namespace
}  // namespace pelcor::test
