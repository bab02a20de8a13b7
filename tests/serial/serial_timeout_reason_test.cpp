// A serial line held back by flow control until its write deadline runs
// out: the write fails -1 and ZqLastError says it timed out, naming the
// line. Slow: the shortest deadline is ten seconds.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "link/serial_line.h"
#include "pelcor.h"
#include "serial_test_support.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

TEST(SerialTimeoutReasonTest, AWriteHeldPastItsDeadlineSaysItTimedOut) {
  ResetProcessLink();
  SimulatedComLine line(kSimulatedCom);
  ASSERT_EQ(ZqOpenDevice(kSimulatedCom, 9600, ZQ_FLOW_XON_XOFF), ZQ_STATUS_OK);
  line.Printer().SendXoff();
  std::this_thread::sleep_for(300ms);  // the line discipline takes the XOFF
  const std::uint8_t held[] = {'h', 'e', 'l', 'd'};
  EXPECT_EQ(ZqWritedata(held, sizeof held), ZQ_STATUS_LINK_FAILED);
  char message[256];
  EXPECT_EQ(ZqLastError(message, sizeof message), ETIMEDOUT);
  EXPECT_EQ(std::string(message), "write to " + SerialDevicePath(kSimulatedCom) + " timed out");
  line.Printer().SendXon();
  ResetProcessLink();
}

}  // namespace
}  // namespace pelcor::test
