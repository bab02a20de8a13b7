// The full 20-second write time-out through the export.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/core/fake_usb_tree.h"
#include "pelcor.h"
#include "support/pty_device.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ParallelPortSlow, APrinterThatTakesNothingFailsTheWriteAfterTheTimeoutAndTheNextStartsAfresh) {
  ResetProcessLink();
  PtyDevice printer;
  ScopedEnv name("PELCOR_LPT1", printer.SlavePath());
  ASSERT_EQ(ZqOpenDevice(11, 9600, 1), ZQ_STATUS_OK);
  const std::vector<std::uint8_t> flood(1 << 20, 0x33);
  const auto start = Clock::now();
  EXPECT_EQ(ZqWritedata(flood.data(), static_cast<int>(flood.size())), ZQ_STATUS_LINK_FAILED);
  const auto waited = Clock::now() - start;
  // Tells "waited for the write time-out" from "gave up early"; no upper
  // precision is claimed beyond "it did end".
  EXPECT_GE(waited, 19s);
  EXPECT_LT(waited, 40s);
  EXPECT_TRUE(ZqIsDeviceOpen());

  printer.ReceiveAvailable(100ms);  // the printer takes the backlog
  const std::vector<std::uint8_t> next = {0x1B, 0x40};
  EXPECT_EQ(ZqWritedata(next.data(), 2), 2);
  const auto tail = printer.Receive(2, 2s);
  EXPECT_EQ(tail, next);
  ResetProcessLink();
}

}  // namespace
}  // namespace pelcor::test
