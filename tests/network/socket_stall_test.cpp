// A network printer that accepts the connection and then stops reading:
// the write gives up at the library's write time-out instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <atomic>
#include <thread>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/fake_network_printer.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SocketStallTest, APrinterThatStopsReadingFailsTheWriteWithinItsTimeOut) {
  FakeNetworkPrinter printer;
  printer.SetReading(false);
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  // Far more than the socket buffers of both ends hold.
  const std::vector<uint8_t> job(64u << 20, 0x55);
  const auto start = Clock::now();
  EXPECT_EQ(ZqWriteLink(link, job.data(), static_cast<int32_t>(job.size())), ZQ_STATUS_LINK_FAILED);
  const auto took = Clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(ZQ_WRITE_TIMEOUT_MS) + 5s);
  const auto closeStart = Clock::now();
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_LT(Clock::now() - closeStart, 4s) << "closing waits at most its bound";
}

// Links do not wait for each other: while one is held by a write to a
// stalled printer, another link and the process's link answer at once.
TEST(SocketStallTest, AStalledLinkHoldsNoOtherLink) {
  ResetProcessLink();
  TempWorkDir dir;
  FakeNetworkPrinter printer;
  printer.SetReading(false);
  ZqLink* stalled = nullptr;
  ZqLink* file = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &stalled), ZQ_STATUS_OK);
  ASSERT_EQ(ZqOpenLink("file:other.bin", &file), ZQ_STATUS_OK);
  ASSERT_EQ(ZqOpenDeviceAt("file:process.bin"), ZQ_STATUS_OK);

  std::atomic<bool> writing{true};
  std::thread stall([&] {
    const std::vector<uint8_t> job(64u << 20, 0x55);
    EXPECT_EQ(ZqWriteLink(stalled, job.data(), static_cast<int32_t>(job.size())), ZQ_STATUS_LINK_FAILED);
    writing = false;
  });
  std::this_thread::sleep_for(500ms);  // the big write is under way and stuck
  const auto start = Clock::now();
  const uint8_t data[] = {0x1B, 0x40};
  int rounds = 0;
  for (; rounds < 20 && writing; ++rounds) {
    EXPECT_EQ(ZqWriteLink(file, data, 2), 2);
    EXPECT_EQ(ZqInitprint(), ZQ_STATUS_OK);
    EXPECT_TRUE(ZqIsDeviceOpen());
  }
  EXPECT_TRUE(writing.load()) << "the stalled write ended before the other links were tried";
  EXPECT_LT(Clock::now() - start, 2s) << "the other links waited for the stalled one";
  stall.join();
  EXPECT_EQ(ZqCloseLink(stalled), ZQ_STATUS_OK);
  EXPECT_EQ(ZqCloseLink(file), ZQ_STATUS_OK);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(ReadFileBytes("other.bin").size(), static_cast<std::size_t>(rounds) * 2);
  EXPECT_EQ(ReadFileBytes("process.bin").size(), static_cast<std::size_t>(rounds) * 2);
}

}  // namespace
}  // namespace pelcor::test
