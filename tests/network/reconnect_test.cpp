// Network links that come back: the call that finds the printer gone fails
// and says how much of it went out; the next call connects again (and
// sends nothing twice); ZqSendJob sends a job once more when asked; a
// printer that stays away fails the next call within the address's
// time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/core/scripted_port.h"
#include "support/status_printer.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Line = StatusPrinter::Line;

// Far more than the socket buffers of both ends hold, so that the printer's
// close is met while the job still goes out.
std::vector<std::uint8_t> LongJob() {
  std::vector<std::uint8_t> job(32u << 20);
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>('A' + i % 26);
  return job;
}

ZqLinkCounters CountersOf(ZqLink* link) {
  ZqLinkCounters counters{};
  EXPECT_EQ(ZqGetLinkCounters(link, &counters), ZQ_STATUS_OK);
  return counters;
}

TEST(ReconnectTest, APrinterThatClosesMidJobFailsTheCallThenTheNextCallConnectsAgain) {
  StatusPrinter printer(Line::kTcp);
  printer.CloseAfter(100000);
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  const ZqLinkCounters fresh = CountersOf(link);
  EXPECT_TRUE(fresh.up);
  EXPECT_EQ(fresh.failedCallSent, -1) << "no call has failed";

  const std::vector<std::uint8_t> job = LongJob();
  EXPECT_EQ(ZqWriteLink(link, job.data(), static_cast<int32_t>(job.size())), ZQ_STATUS_LINK_FAILED);
  const ZqLinkCounters failed = CountersOf(link);
  EXPECT_FALSE(failed.up);
  EXPECT_NE(failed.lastError, 0);
  EXPECT_EQ(failed.reconnects, 0u);
  // What the system took before the failure: at least what the printer
  // read, never the whole job.
  EXPECT_GE(failed.failedCallSent, static_cast<int64_t>(printer.Received(0).size()));
  EXPECT_LT(failed.failedCallSent, static_cast<int64_t>(job.size()));
  EXPECT_EQ(failed.bytesSent, static_cast<uint64_t>(failed.failedCallSent));

  const std::vector<std::uint8_t> next = {0x1B, 0x40, 'o', 'k', '\n'};
  EXPECT_EQ(ZqWriteLink(link, next.data(), 5), 5);
  const ZqLinkCounters back = CountersOf(link);
  EXPECT_TRUE(back.up);
  EXPECT_EQ(back.reconnects, 1u);
  EXPECT_EQ(back.bytesSent, failed.bytesSent + 5);
  EXPECT_EQ(back.failedCallSent, failed.failedCallSent) << "still the last call that failed";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  ASSERT_EQ(printer.ConnectionCount(), 2u);
  EXPECT_EQ(printer.Received(1), next) << "nothing of the failed job went again";
}

TEST(ReconnectTest, SendJobSendsTheWholeJobOnceMoreOnlyWhenAsked) {
  const std::vector<std::uint8_t> job = LongJob();
  for (const bool resend : {false, true}) {
    SCOPED_TRACE(resend ? "resend" : "no resend");
    StatusPrinter printer(Line::kTcp);
    printer.CloseAfter(100000);
    ZqLink* link = nullptr;
    ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
    const int32_t result = ZqSendJob(link, job.data(), static_cast<int32_t>(job.size()), resend);
    const ZqLinkCounters counters = CountersOf(link);
    if (resend) {
      EXPECT_EQ(result, static_cast<int32_t>(job.size()));
      EXPECT_TRUE(counters.up);
      EXPECT_EQ(counters.reconnects, 1u);
      EXPECT_GT(counters.failedCallSent, 0) << "the first attempt's part";
    } else {
      EXPECT_EQ(result, ZQ_STATUS_LINK_FAILED);
      EXPECT_FALSE(counters.up);
    }
    EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
    if (resend) {
      ASSERT_EQ(printer.ConnectionCount(), 2u);
      EXPECT_EQ(printer.Received(1), job) << "the job again, from its start";
    } else {
      EXPECT_EQ(printer.ConnectionCount(), 1u);
    }
  }
}

// The printer is gone for good: the next call tries within the address's
// time-out and fails in turn; the link stays open until closed.
TEST(ReconnectTest, APrinterThatStaysAwayFailsTheNextCallWithinTheTimeOut) {
  auto printer = std::make_unique<StatusPrinter>(Line::kTcp);
  const std::string address = printer->Address() + "?timeout=400";
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_OK);
  printer->Disconnect();
  uint8_t buffer[4];
  EXPECT_EQ(ZqReadLink(link, buffer, 4, 1000), ZQ_STATUS_LINK_FAILED) << "the close is found";
  printer.reset();  // nothing listens any more
  const auto start = Clock::now();
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWriteLink(link, data, 2), ZQ_STATUS_LINK_FAILED);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_GE(Clock::now() - start, 350ms) << "connecting was tried for the time-out";
  const ZqLinkCounters counters = CountersOf(link);
  EXPECT_FALSE(counters.up);
  EXPECT_EQ(counters.failedCallSent, 0);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The process's link comes back the same way.
TEST(ReconnectTest, TheProcesssLinkComesBackToo) {
  ResetProcessLink();
  StatusPrinter printer(Line::kTcp);
  ASSERT_EQ(ZqOpenDeviceAt(printer.Address().c_str()), ZQ_STATUS_OK);
  printer.Disconnect();
  uint8_t buffer[4];
  EXPECT_EQ(ZqReaddata(buffer, 4), ZQ_STATUS_LINK_FAILED);
  ZqLinkCounters counters{};
  ASSERT_EQ(ZqGetLinkCounters(nullptr, &counters), ZQ_STATUS_OK);
  EXPECT_FALSE(counters.up);
  EXPECT_TRUE(ZqIsDeviceOpen()) << "a link whose line failed stays open";
  EXPECT_EQ(ZqInitprint(), ZQ_STATUS_OK);
  ASSERT_EQ(ZqGetLinkCounters(nullptr, &counters), ZQ_STATUS_OK);
  EXPECT_TRUE(counters.up);
  EXPECT_EQ(counters.reconnects, 1u);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  ASSERT_EQ(printer.ConnectionCount(), 2u);
  EXPECT_EQ(printer.Received(1), (std::vector<std::uint8_t>{0x1B, 0x40}));
}

TEST(ReconnectTest, CountersAndJobsCheckTheirArguments) {
  ResetProcessLink();
  ZqLinkCounters counters{};
  EXPECT_EQ(ZqGetLinkCounters(nullptr, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqGetLinkCounters(nullptr, &counters), ZQ_STATUS_NO_LINK);
  const uint8_t job[] = {0x1B, 0x40};
  EXPECT_EQ(ZqSendJob(nullptr, nullptr, 2, false), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqSendJob(nullptr, job, 0, false), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqSendJob(nullptr, job, 2, false), ZQ_STATUS_NO_LINK);
}

}  // namespace
}  // namespace pelcor::test
