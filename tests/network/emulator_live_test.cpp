// The library against the emulator playing the reference printer, over TCP
// and over a pseudo-terminal: its changes watched in order, a job confirmed
// once the emulator has printed it at its speed, a roll that ends mid-job,
// and power cycles (the call that meets one fails, the next connects
// again, a job goes again only when asked).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pelcor.h"
#include "served_emulator.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using vprinter::EmulatorConfig;
using vprinter::test::ServedEmulator;
using Line = ServedEmulator::Line;

constexpr double kSpeedMmS = 200;

std::vector<std::uint8_t> Receipt(int lines) {
  std::vector<std::uint8_t> job = {0x1B, 0x40};
  for (int i = 0; i < lines; ++i) {
    const std::string line = "Line " + std::to_string(i) + " of the receipt\n";
    job.insert(job.end(), line.begin(), line.end());
  }
  return job;
}

// An emulator on the line, with a link path for the pseudo-terminal (it is
// a new terminal after a power cycle), and a link of the library to it.
class EmulatedPrinter {
 public:
  EmulatedPrinter(Line line, EmulatorConfig config)
      : served_(std::move(config), line, line == Line::kPty ? dir_.Path() / "printer" : std::filesystem::path{}) {
    const std::string where =
        line == Line::kTcp ? "socket://" + served_.Address() : "serial:" + (dir_.Path() / "printer").string();
    address_ = where + "?profile=pelcor-reference";
  }
  static EmulatorConfig AtSpeed() {
    EmulatorConfig config;
    config.speedMmPerSecond = kSpeedMmS;
    return config;
  }
  vprinter::Emulator& Emulator() { return served_.Get(); }
  vprinter::EmulatorLine& Served() { return served_.Served(); }
  const std::string& Address() const { return address_; }

 private:
  TempWorkDir dir_;
  ServedEmulator served_;
  std::string address_;
};

ZqLink* Open(const EmulatedPrinter& printer) {
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK) << printer.Address();
  return link;
}

int32_t Send(ZqLink* link, const std::vector<std::uint8_t>& job) {
  return ZqWriteLink(link, job.data(), static_cast<int32_t>(job.size()));
}

// The next change, as the flags that matter here.
std::string NextChange(ZqLink* link, int32_t timeoutMs = 3000) {
  ZqStateChange change{};
  if (ZqWaitPrinterState(link, &change, timeoutMs) != ZQ_STATUS_OK) return "none";
  std::string text = change.source == ZQ_STATE_FROM_AUTOMATIC_STATUS ? "auto"
                     : change.source == ZQ_STATE_FROM_POLLING       ? "poll"
                                                                    : "link";
  if (!change.linkUp) text += " down";
  if (!change.state.online) text += " offline";
  if (change.state.coverOpen) text += " cover";
  if (change.state.paperEnd) text += " paperEnd";
  if (change.state.paperNearEnd) text += " nearEnd";
  return text;
}

class EmulatorLiveTest : public ::testing::TestWithParam<Line> {};

TEST_P(EmulatorLiveTest, TheEmulatorsChangesAreWatchedInOrder) {
  EmulatedPrinter printer(GetParam(), EmulatorConfig{});
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_OK);
  EXPECT_EQ(NextChange(link), "auto");
  printer.Emulator().SetCoverOpen(true);
  printer.Emulator().SetCoverOpen(false);
  printer.Emulator().SetPaperNearEnd(true);
  printer.Emulator().SetOffline(true);
  printer.Emulator().SetOffline(false);
  for (const char* expected : {"auto offline cover", "auto", "auto nearEnd", "auto offline nearEnd", "auto nearEnd"}) {
    EXPECT_EQ(NextChange(link), expected);
  }
  EXPECT_EQ(NextChange(link, 200), "none") << "each change once";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  // A terminal has no closing handshake: the emulator reads the last bytes
  // a moment later.
  for (int i = 0; i < 200 && printer.Emulator().State().automaticStatus != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(printer.Emulator().State().automaticStatus, 0) << "switched off before closing";
}

// The confirmation comes once the emulator has printed the job at its
// speed, not when the bytes left.
TEST_P(EmulatorLiveTest, AJobIsConfirmedOnceItHasPrinted) {
  EmulatedPrinter printer(GetParam(), EmulatedPrinter::AtSpeed());
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_OK);
  const std::vector<std::uint8_t> job = Receipt(20);
  ASSERT_EQ(Send(link, job), static_cast<int32_t>(job.size()));
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PRINTED);
  const vprinter::EmulatorState state = printer.Emulator().State();
  EXPECT_GT(state.printedMm, 40.0) << "twenty lines came out";
  EXPECT_LT(state.waitingMm, 1.0) << "nothing of the job was still to print";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The roll ends part-way: paper out, at once; a new roll, the job again:
// printed.
TEST_P(EmulatorLiveTest, PaperOutMidJobThenANewRollAndTheJobAgain) {
  EmulatedPrinter printer(GetParam(), EmulatedPrinter::AtSpeed());
  printer.Emulator().PaperOutAfter(20);
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_OK);
  const std::vector<std::uint8_t> job = Receipt(20);
  ASSERT_EQ(Send(link, job), static_cast<int32_t>(job.size()));
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PAPER_OUT);
  printer.Emulator().PaperIn();
  ASSERT_EQ(ZqSendJob(link, job.data(), static_cast<int32_t>(job.size()), true), static_cast<int32_t>(job.size()));
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PRINTED);
  EXPECT_LT(printer.Emulator().State().waitingMm, 1.0);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// Switched off and on while watched: the watchers hear the line go down
// and come back (the watch connects again by itself, automatic status
// switched on again).
TEST_P(EmulatorLiveTest, AWatchHearsAPowerCycle) {
  EmulatedPrinter printer(GetParam(), EmulatorConfig{});
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_OK);
  EXPECT_EQ(NextChange(link), "auto");
  printer.Served().PowerCycle(500ms);
  // Down, then up again; a connection made in the moment the printer went
  // off may be dropped once more (down and up again) before it stays.
  std::vector<std::string> seen;
  for (std::string change; (change = NextChange(link, 5000)) != "auto" && change != "none";) {
    seen.push_back(change);
  }
  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i % 2 == 0 ? "link down" : "link") << i;
  }
  EXPECT_EQ(seen.size() % 2, 0u) << "it ended up";
  EXPECT_NE(printer.Emulator().State().automaticStatus, 0) << "switched on again";
  ZqLinkCounters counters{};
  ASSERT_EQ(ZqGetLinkCounters(link, &counters), ZQ_STATUS_OK);
  EXPECT_TRUE(counters.up);
  EXPECT_EQ(counters.reconnects, seen.size() / 2);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The call that meets the switched-off printer fails and says nothing went;
// the next one connects again (once the printer is back) and its job comes
// out once: the failed one is not sent again.
TEST_P(EmulatorLiveTest, APowerCycleFailsTheCallThatMeetsItAndTheNextConnectsAgain) {
  EmulatedPrinter printer(GetParam(), EmulatedPrinter::AtSpeed());
  ZqLink* link = Open(printer);
  const std::vector<std::uint8_t> job = Receipt(5);
  // One copy first, to know its paper.
  ASSERT_EQ(Send(link, job), static_cast<int32_t>(job.size()));
  ASSERT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PRINTED);
  const double oneCopy = printer.Emulator().State().printedMm;
  ASSERT_GT(oneCopy, 10.0);

  printer.Served().PowerCycle(500ms);
  EXPECT_EQ(Send(link, job), ZQ_STATUS_LINK_FAILED);
  ZqLinkCounters counters{};
  ASSERT_EQ(ZqGetLinkCounters(link, &counters), ZQ_STATUS_OK);
  EXPECT_FALSE(counters.up);
  EXPECT_EQ(counters.failedCallSent, 0);
  EXPECT_EQ(Send(link, job), static_cast<int32_t>(job.size()));
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PRINTED);
  ASSERT_EQ(ZqGetLinkCounters(link, &counters), ZQ_STATUS_OK);
  EXPECT_TRUE(counters.up);
  EXPECT_EQ(counters.reconnects, 1u);
  EXPECT_NEAR(printer.Emulator().State().printedMm - oneCopy, oneCopy, 1.0) << "one more copy, not two";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

std::string LineName(const ::testing::TestParamInfo<Line>& param) {
  return param.param == Line::kTcp ? "Tcp" : "Pty";
}

INSTANTIATE_TEST_SUITE_P(Lines, EmulatorLiveTest, ::testing::Values(Line::kTcp, Line::kPty), LineName);

// A printer that ignores GS r: no answer within the bound, and the watch
// polls a printer without automatic status.
TEST(EmulatorBoundTest, APrinterWithoutGsRAnswersOrBlocks) {
  EmulatorConfig config;
  config.paperStatus = false;
  config.automaticStatus = false;
  EmulatedPrinter printer(Line::kTcp, config);
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 50, nullptr, nullptr), ZQ_STATUS_OK);
  EXPECT_EQ(NextChange(link), "poll");
  printer.Emulator().SetCoverOpen(true);
  EXPECT_EQ(NextChange(link), "poll offline cover");
  printer.Emulator().SetCoverOpen(false);
  EXPECT_EQ(NextChange(link), "poll");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZqConfirmPrinted(link, 300), ZQ_CONFIRM_NO_ANSWER);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

}  // namespace
}  // namespace pelcor::test
