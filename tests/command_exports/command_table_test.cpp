// Every command export as a table: the bytes it sends with a link, and the
// status it gives without one, at the edges of its range.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

// Checks each command twice from one table of rows: with a scripted port installed, for its
// status, bytes and write timeout, and with no link, for its status alone. Cases builds the rows,
// the suite instantiation turns each into a parameter, and both test bodies call the row's stored
// function. The process link is reset around every test, so the run without a link depends on no
// port being left over. A row's writes stay empty when its status is an error.
struct CommandCase {
  std::string name;
  std::function<int32_t()> call;
  // Expected with an open link: the status and, for 0, the writes made.
  int32_t withLink;
  std::vector<std::vector<uint8_t>> writes;
  // Expected with no link open.
  int32_t withoutLink;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing row would be shown as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Calls a boolean export the way a caller with its own declaration taking
// an integer would: the whole register holds `value`, the function is meant
// to look at its low byte only.
int32_t AsIntegerCall(int32_t (*function)(bool), int32_t value) {
  // The step through void (*)() keeps GCC's function cast warning quiet about the differing
  // parameter types.
  auto asInteger = reinterpret_cast<int32_t (*)(int32_t)>(reinterpret_cast<void (*)()>(function));
  // With 2 or 0xFF in the register the low byte is nonzero and the command sends 1; with 0x100 the
  // low byte is 0 and it sends 0.
  return asInteger(value);
}

constexpr int32_t kOk = ZQ_STATUS_OK;
constexpr int32_t kBad = ZQ_STATUS_INVALID_ARGUMENT;
constexpr int32_t kNoLink = ZQ_STATUS_NO_LINK;

// The last column records which check a command makes first. Align 3 gives kNoLink without a link,
// so the link is looked at before the range; position 65281 gives kBad either way, so its range
// comes first. Changing the order inside a command changes these rows.
std::vector<CommandCase> Cases() {
  // Two-byte values go low byte first: 300 is 0x012C and is sent as 2C 01, 65280 is 0xFF00 and is
  // sent as 00 FF. Charsize packs its first argument into the high four bits and its second into
  // the low four, so 1 and 0 give 0x10.
  return {
      {"Initprint", [] { return ZqInitprint(); }, kOk, {Bytes({0x1B, 0x40})}, kNoLink},
      {"Align0", [] { return ZqSetAlign(0); }, kOk, {Bytes({0x1B, 0x61, 0x00})}, kNoLink},
      {"Align2", [] { return ZqSetAlign(2); }, kOk, {Bytes({0x1B, 0x61, 0x02})}, kNoLink},
      {"Align3", [] { return ZqSetAlign(3); }, kBad, {}, kNoLink},
      {"AlignNegative", [] { return ZqSetAlign(-1); }, kBad, {}, kNoLink},
      {"UnderlineOn", [] { return ZqEnableUnderline(true); }, kOk,
       {Bytes({0x1B, 0x2D, 0x01}), Bytes({0x1C, 0x2D, 0x01})}, kNoLink},
      {"UnderlineOff", [] { return ZqEnableUnderline(false); }, kOk,
       {Bytes({0x1B, 0x2D, 0x00}), Bytes({0x1C, 0x2D, 0x00})}, kNoLink},
      {"EmphasizedOn", [] { return ZqEnableEmphasized(true); }, kOk, {Bytes({0x1B, 0x45, 0x01})}, kNoLink},
      {"EmphasizedTwo", [] { return AsIntegerCall(&ZqEnableEmphasized, 2); }, kOk,
       {Bytes({0x1B, 0x45, 0x01})}, kNoLink},
      {"EmphasizedLowByteZero", [] { return AsIntegerCall(&ZqEnableEmphasized, 0x100); }, kOk,
       {Bytes({0x1B, 0x45, 0x00})}, kNoLink},
      {"UnderlineTwo", [] { return AsIntegerCall(&ZqEnableUnderline, 2); }, kOk,
       {Bytes({0x1B, 0x2D, 0x01}), Bytes({0x1C, 0x2D, 0x01})}, kNoLink},
      {"DoublestrikeFF", [] { return AsIntegerCall(&ZqEnableDoublestrike, 0xFF); }, kOk,
       {Bytes({0x1B, 0x47, 0x01})}, kNoLink},
      {"EmphasizedOff", [] { return ZqEnableEmphasized(false); }, kOk, {Bytes({0x1B, 0x45, 0x00})}, kNoLink},
      {"DoublestrikeOn", [] { return ZqEnableDoublestrike(true); }, kOk, {Bytes({0x1B, 0x47, 0x01})}, kNoLink},
      {"DoublestrikeOff", [] { return ZqEnableDoublestrike(false); }, kOk, {Bytes({0x1B, 0x47, 0x00})}, kNoLink},
      {"Charsize10", [] { return ZqSetCharsize(1, 0); }, kOk, {Bytes({0x1D, 0x21, 0x10})}, kNoLink},
      {"Charsize01", [] { return ZqSetCharsize(0, 1); }, kOk, {Bytes({0x1D, 0x21, 0x01})}, kNoLink},
      {"Charsize77", [] { return ZqSetCharsize(7, 7); }, kOk, {Bytes({0x1D, 0x21, 0x77})}, kNoLink},
      {"Charsize80", [] { return ZqSetCharsize(8, 0); }, kBad, {}, kNoLink},
      {"Charsize08", [] { return ZqSetCharsize(0, 8); }, kBad, {}, kNoLink},
      {"CharsizeNegative", [] { return ZqSetCharsize(0, -1); }, kBad, {}, kNoLink},
      {"Linespacing0", [] { return ZqSetLinespacing(0); }, kOk, {Bytes({0x1B, 0x33, 0x00})}, kNoLink},
      {"Linespacing255", [] { return ZqSetLinespacing(255); }, kOk, {Bytes({0x1B, 0x33, 0xFF})}, kNoLink},
      {"Linespacing256", [] { return ZqSetLinespacing(256); }, kBad, {}, kNoLink},
      {"Absposition65280", [] { return ZqSetAbsposition(65280); }, kOk,
       {Bytes({0x1B, 0x24, 0x00, 0xFF})}, kNoLink},
      {"Absposition65281", [] { return ZqSetAbsposition(65281); }, kBad, {}, kBad},
      {"AbspositionNegative", [] { return ZqSetAbsposition(-1); }, kBad, {}, kBad},
      {"Leftmargin300", [] { return ZqSetLeftmargin(300); }, kOk, {Bytes({0x1D, 0x4C, 0x2C, 0x01})}, kNoLink},
      {"Leftmargin65281", [] { return ZqSetLeftmargin(65281); }, kBad, {}, kBad},
      {"Printwidth65535", [] { return ZqSetPrintwidth(65535); }, kOk, {Bytes({0x1D, 0x57, 0xFF, 0xFF})}, kNoLink},
      {"Printwidth0", [] { return ZqSetPrintwidth(0); }, kOk, {Bytes({0x1D, 0x57, 0x00, 0x00})}, kNoLink},
      {"PrintwidthNegative", [] { return ZqSetPrintwidth(-1); }, kBad, {}, kNoLink},
      {"Printwidth65536", [] { return ZqSetPrintwidth(65536); }, kBad, {}, kNoLink},
      {"Feed0", [] { return ZqFeedpaper(0); }, kOk, {Bytes({0x1B, 0x4A, 0x00})}, kNoLink},
      {"Feed255", [] { return ZqFeedpaper(255); }, kOk, {Bytes({0x1B, 0x4A, 0xFF})}, kNoLink},
      {"Feed256", [] { return ZqFeedpaper(256); }, kBad, {}, kBad},
      {"FeedNegative", [] { return ZqFeedpaper(-1); }, kBad, {}, kBad},
      {"Cut", [] { return ZqCutpaper(); }, kOk, {Bytes({0x1D, 0x56, 0x42, 0x00})}, kNoLink},
      {"NextPage", [] { return ZqNextPage(); }, kOk, {Bytes({0x1D, 0x0C})}, kNoLink},
      {"PrintstrGbk", [] { return ZqPrintstr("\xBE\xD3\xD7\xF3\r\n"); }, kOk,
       {Bytes({0xBE, 0xD3, 0xD7, 0xF3, 0x0D, 0x0A})}, kNoLink},
      {"PrintstrEmpty", [] { return ZqPrintstr(""); }, kBad, {}, kBad},
      {"PrintstrNull", [] { return ZqPrintstr(nullptr); }, kBad, {}, kBad},
      {"Getstatus0", [] { return ZqGetstatus(0); }, kBad, {}, kBad},
      {"Getstatus5", [] { return ZqGetstatus(5); }, kBad, {}, kBad},
  };
}

class CommandTable : public ::testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }
};

TEST_P(CommandTable, SendsItsBytesWithALink) {
  const CommandCase& c = GetParam();
  // Installed inside the test and not in SetUp, because the other test needs the link to stay
  // absent.
  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(c.call(), c.withLink);
  std::vector<std::vector<uint8_t>> writes;
  for (const auto& w : port.Writes()) {
    writes.push_back(w.bytes);
    EXPECT_EQ(w.timeoutMs, ZQ_WRITE_TIMEOUT_MS);
  }
  // Whole lists are compared, so underline must make its two writes separately and in order, and a
  // refused call must have written nothing.
  EXPECT_EQ(writes, c.writes);
}

TEST_P(CommandTable, AnswersWithoutALink) {
  const CommandCase& c = GetParam();
  EXPECT_EQ(c.call(), c.withoutLink);
}

// The names become part of the test names, so each must be unique and hold just letters, digits or
// underscores; hence AlignNegative and not Align-1.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::ValuesIn(Cases()),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace pelcor::test
