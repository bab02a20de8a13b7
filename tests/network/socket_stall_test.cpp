// A network printer that accepts the connection and then stops reading:
// the write gives up at the library's write time-out instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "pelcor.h"
#include "support/fake_network_printer.h"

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

}  // namespace
}  // namespace pelcor::test
