// ZqConfirmPrinted against a scripted printer: a job that printed, a roll
// that ends part-way (with the state watched by automatic status and by
// polling), a printer that never answers GS r, an answer that comes too
// late for its request, a cover left open, a link that fails while waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pelcor.h"
#include "support/status_printer.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Line = StatusPrinter::Line;

// A receipt of `lines` lines of text.
std::vector<std::uint8_t> Receipt(int lines) {
  std::vector<std::uint8_t> job = {0x1B, 0x40};
  for (int i = 0; i < lines; ++i) {
    const std::string line = "Item " + std::to_string(i) + "  ........  1.00\n";
    job.insert(job.end(), line.begin(), line.end());
  }
  return job;
}

ZqLink* Open(const StatusPrinter& printer) {
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  return link;
}

int32_t Send(ZqLink* link, const std::vector<std::uint8_t>& job) {
  return ZqWriteLink(link, job.data(), static_cast<int32_t>(job.size()));
}

enum class Watching { kNone, kAutomatic, kPolling };

struct ConfirmCase {
  Line line;
  Watching watching;
};

class ConfirmTest : public ::testing::TestWithParam<ConfirmCase> {
 protected:
  // Opens the link and watches it as the case says.
  ZqLink* Prepare(StatusPrinter& printer) {
    if (GetParam().watching == Watching::kPolling) printer.SetAutomaticStatus(false);
    ZqLink* link = Open(printer);
    if (GetParam().watching != Watching::kNone) {
      EXPECT_EQ(ZqWatchPrinterState(link, 50, nullptr, nullptr), ZQ_STATUS_OK);
    }
    return link;
  }
};

TEST_P(ConfirmTest, AJobThatPrintedIsConfirmed) {
  StatusPrinter printer(GetParam().line);
  printer.SetPrintDelay(100ms);
  ZqLink* link = Prepare(printer);
  const std::vector<std::uint8_t> job = Receipt(40);
  ASSERT_EQ(Send(link, job), static_cast<int32_t>(job.size()));
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PRINTED);
  EXPECT_EQ(printer.PaperStatusRequests(), 1u);
  // GS r 1 went behind the whole job.
  const std::vector<std::uint8_t> sent = printer.Received(0);
  const std::vector<std::uint8_t> request = {0x1D, 0x72, 0x01};
  const auto at = std::search(sent.begin(), sent.end(), request.begin(), request.end());
  ASSERT_NE(at, sent.end());
  EXPECT_LT(std::search(sent.begin(), sent.end(), job.begin(), job.end()), at);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The roll ends in the middle of the job: the printer stops, does not
// answer GS r, and says so; the confirmation ends with the reason. A new
// roll and the job sent again: printed (the late answer to the first
// request is not taken for the second's).
TEST_P(ConfirmTest, PaperOutMidJobThenPaperBackAndResend) {
  StatusPrinter printer(GetParam().line);
  ZqLink* link = Prepare(printer);
  const std::vector<std::uint8_t> job = Receipt(40);
  printer.PaperOutAfter(printer.Received(0).size() + job.size() / 2);
  ASSERT_EQ(Send(link, job), static_cast<int32_t>(job.size()));
  const auto start = Clock::now();
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PAPER_OUT);
  EXPECT_LT(Clock::now() - start, 3s) << "ended by the state, not by the bound";

  printer.SetPaperEnd(false);  // the held answer goes out now
  ASSERT_EQ(ZqSendJob(link, job.data(), static_cast<int32_t>(job.size()), true), static_cast<int32_t>(job.size()));
  // Unwatched or polled, the first request's answer came late, released by
  // the new roll; watched by automatic status, the first confirmation saw
  // the stop before asking.
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_PRINTED);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST_P(ConfirmTest, ACoverOpenEndsTheWait) {
  StatusPrinter printer(GetParam().line);
  printer.SetCoverOpen(true);
  ZqLink* link = Prepare(printer);
  ASSERT_EQ(Send(link, Receipt(2)), static_cast<int32_t>(Receipt(2).size()));
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_COVER_OPEN);
  printer.SetCoverOpen(false);
  printer.SetOffline(true);
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_CONFIRM_OFFLINE);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

std::string CaseName(const ::testing::TestParamInfo<ConfirmCase>& param) {
  static const char* const kWatching[] = {"Unwatched", "Automatic", "Polled"};
  return std::string(param.param.line == Line::kTcp ? "Tcp" : "Pty") +
         kWatching[static_cast<int>(param.param.watching)];
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfirmTest,
                         ::testing::Values(ConfirmCase{Line::kTcp, Watching::kNone},
                                           ConfirmCase{Line::kTcp, Watching::kAutomatic},
                                           ConfirmCase{Line::kTcp, Watching::kPolling},
                                           ConfirmCase{Line::kPty, Watching::kNone},
                                           ConfirmCase{Line::kPty, Watching::kAutomatic}),
                         CaseName);

// A printer that ignores GS r: no answer, once the paper time at 50 mm/s
// (the profile does not say its speed) and the margin have passed.
TEST(ConfirmBoundTest, NoAnswerWithinTheBound) {
  StatusPrinter printer(Line::kTcp);
  printer.SetPaperStatusReplies(false);
  ZqLink* link = Open(printer);
  // One inch of paper (ESC J 180 at 1/180 inch): 508 ms at 50 mm/s.
  const std::vector<std::uint8_t> feed = {0x1B, 0x4A, 180};
  ASSERT_EQ(Send(link, feed), 3);
  const auto start = Clock::now();
  EXPECT_EQ(ZqConfirmPrinted(link, 300), ZQ_CONFIRM_NO_ANSWER);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 800ms);
  EXPECT_LT(took, 2800ms);
  EXPECT_EQ(ZqConfirmPrinted(link, -1), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqConfirmPrinted(link, 0), ZQ_STATUS_NO_LINK);
}

// The printer answers the first request after its wait gave up, and never
// answers the second: the late answer is not the second request's.
TEST(ConfirmBoundTest, ALateAnswerIsNotTakenForTheNextRequest) {
  StatusPrinter printer(Line::kTcp);
  printer.SetPrintDelay(700ms);
  ZqLink* link = Open(printer);
  EXPECT_EQ(ZqConfirmPrinted(link, 100), ZQ_CONFIRM_NO_ANSWER);
  ASSERT_TRUE(printer.WaitForReceived(0, 3, 1s));
  printer.SetPaperStatusReplies(false);  // the first answer is on its way already
  const auto start = Clock::now();
  EXPECT_EQ(ZqConfirmPrinted(link, 1500), ZQ_CONFIRM_NO_ANSWER);
  EXPECT_GE(Clock::now() - start, 1400ms) << "the late answer came meanwhile and was not taken";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST(ConfirmBoundTest, ALinkThatFailsWhileWaitingEndsTheWait) {
  StatusPrinter printer(Line::kTcp);
  printer.SetPrintDelay(3000ms);
  ZqLink* link = Open(printer);
  std::thread drop([&] {
    printer.WaitForReceived(0, 3, 2s);
    std::this_thread::sleep_for(200ms);
    printer.Disconnect();
  });
  EXPECT_EQ(ZqConfirmPrinted(link, 5000), ZQ_CONFIRM_LINK_FAILED);
  drop.join();
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

}  // namespace
}  // namespace pelcor::test
