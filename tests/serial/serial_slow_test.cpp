// Writes held back by flow control until the line's own deadline runs out.
// Slow: the shortest deadline is ten seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/process_link.h"
#include "pelcor.h"
#include "serial_test_support.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

class SerialFlowHoldTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }
  SimulatedComLine line_{kSimulatedCom};
  PrinterSimulator& sim_ = line_.Printer();
};

TEST_F(SerialFlowHoldTest, XoffHoldsAWriteUntilItsDeadlineAndXonLetsTheNextOneThrough) {
  ASSERT_EQ(ZqOpenDevice(kSimulatedCom, 9600, 3), ZQ_STATUS_OK);
  sim_.SendXoff();
  std::this_thread::sleep_for(300ms);  // the line discipline takes the XOFF
  const Bytes held = {'h', 'e', 'l', 'd', ' ', 'b', 'a', 'c', 'k', '!'};
  int result = 0;
  const long long ms = MillisecondsOf(
      [&] { result = ZqWritedata(held.data(), static_cast<int>(held.size())); });
  EXPECT_EQ(result, ZQ_STATUS_LINK_FAILED);
  EXPECT_GE(ms, SerialLine::WriteDeadline(static_cast<int>(held.size())).count());
  EXPECT_TRUE(ZqIsDeviceOpen());  // a failed transfer leaves the link open
  EXPECT_EQ(sim_.ReceivedCount(), 0u);

  sim_.SendXon();
  std::this_thread::sleep_for(100ms);
  const Bytes next = {0x1B, 0x40, 'o', 'k'};
  EXPECT_EQ(ZqWritedata(next.data(), static_cast<int>(next.size())), 4);
  ASSERT_TRUE(sim_.WaitForReceived(next.size(), 2s));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sim_.Received(), next);  // nothing of the timed-out write lingers
}

}  // namespace
}  // namespace pelcor::test
