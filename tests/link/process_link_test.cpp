// The current link: argument tests and their order, the slot's three
// states, and how port results become status codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "link/process_link.h"
#include "pelcor.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

// The slot of the process's link is either empty, holding a port that is not open, or holding an
// open one. The tests change it through the exports and look into it with ProcessLink().Port(),
// because ZqIsDeviceOpen answers false for both of the first two states. The slot outlives each
// test, so it is reset before and after.
class ProcessLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }
  TempWorkDir dir_;
};

TEST_F(ProcessLinkTest, ArgumentsOutOfRangeAreRejectedBeforeAnythingElse) {
  struct Case { int port; int baud; };
  // Each case breaks one limit while the other value is good, so neither test can hide behind the
  // other. The null port afterwards shows that rejection comes before a port is made.
  for (Case c : {Case{31, 9600}, Case{-1, 9600}, Case{13, 115201}, Case{13, -1}, Case{INT32_MIN, 0}}) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " baud " << c.baud);
    EXPECT_EQ(ZqOpenDevice(c.port, c.baud, 1), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ProcessLink().Port(), nullptr);
  }
  // Speed 0 and the highest speed pass the argument test.
  EXPECT_EQ(ZqOpenDevice(13, 0, 1), ZQ_STATUS_OK);
  // Without this close, the next call would keep the link already open and never open port 19.
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(ZqOpenDevice(19, 115200, 7), ZQ_STATUS_OK);
}

TEST_F(ProcessLinkTest, OutOfRangeOpeningLeavesAnOpenLinkAlone) {
  ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  PrinterPort* before = ProcessLink().Port();
  EXPECT_EQ(ZqOpenDevice(31, 9600, 1), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ProcessLink().Port(), before);
  EXPECT_TRUE(ZqIsDeviceOpen());
}

TEST_F(ProcessLinkTest, OpeningWhileOpenKeepsTheCurrentLink) {
  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  EXPECT_EQ(ProcessLink().Port(), &port);
  // The one opening dates from the installation of the port, so ZqOpenDevice did not open it
  // again.
  EXPECT_EQ(port.OpenCount(), 1);
}

TEST_F(ProcessLinkTest, FailedOpeningLeavesTheUnopenedPortUntilTheNextOpening) {
  // A folder named like the capture file makes its opening fail.
  std::filesystem::create_directory("cmd.dat");
  EXPECT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_LINK_FAILED);
  // The slot still owns this port. The pointer is used only up to the next successful opening,
  // which may replace the port.
  PrinterPort* failed = ProcessLink().Port();
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->IsOpen());
  EXPECT_FALSE(ZqIsDeviceOpen());
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWritedata(data, 2), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(ProcessLink().Port(), failed) << "closing does not empty a slot whose port is not open";

  std::filesystem::remove("cmd.dat");
  EXPECT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  EXPECT_TRUE(ZqIsDeviceOpen());
}

TEST_F(ProcessLinkTest, CloseDestroysTheOpenPortAndIsHarmlessTwice) {
  // The record is shared between the test and the port, so it can still be read once the port
  // itself is gone.
  auto fate = std::make_shared<ScriptedPort::Fate>();
  InstallScriptedPort().WatchFate(fate);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_TRUE(fate->destroyed);
  EXPECT_EQ(fate->closeCount, 1);
  EXPECT_EQ(ProcessLink().Port(), nullptr);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_FALSE(ZqIsDeviceOpen());
}

TEST_F(ProcessLinkTest, UnloadClosesAnOpenPortBeforeDestroyingIt) {
  auto fate = std::make_shared<ScriptedPort::Fate>();
  {
    Link slot;  // stands for the library's slot at unload
    auto port = std::make_unique<ScriptedPort>();
    // The port is opened directly before it is stored, so the slot's destructor meets an open port
    // when the block ends.
    port->Open();
    port->WatchFate(fate);
    slot.Store(std::move(port));
  }
  EXPECT_TRUE(fate->destroyed);
  EXPECT_FALSE(fate->openWhenDestroyed);
  EXPECT_EQ(fate->closeCount, 1);
}

TEST_F(ProcessLinkTest, WriteAndReadCheckArgumentsBeforeTheLink) {
  uint8_t buffer[4] = {};
  // The round without a link runs first because SetUp left the slot empty. The second round leaves
  // a port behind, hence the reset before the checks for a missing link.
  for (bool withLink : {false, true}) {
    SCOPED_TRACE(withLink ? "with a link" : "without a link");
    if (withLink) InstallScriptedPort();
    EXPECT_EQ(ZqWritedata(nullptr, 5), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqWritedata(buffer, 0), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqWritedata(buffer, -2), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqReaddata(nullptr, 5), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqReaddata(buffer, 0), ZQ_STATUS_INVALID_ARGUMENT);
  }
  ResetProcessLink();
  EXPECT_EQ(ZqWritedata(buffer, 4), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqReaddata(buffer, 4), ZQ_STATUS_NO_LINK);
}

TEST_F(ProcessLinkTest, TransfersPassCountsAndTurnPortFailuresIntoMinusOne) {
  ScriptedPort& port = InstallScriptedPort();
  const uint8_t data[] = {1, 2, 3, 4, 5};
  // Three writes take these results in turn: 3 and 0 pass through as counts, and -2 becomes the
  // link failure status. The fourth finds the queue empty and takes all 5 bytes.
  port.QueueWriteResults({3, -2, 0});
  EXPECT_EQ(ZqWritedata(data, 5), 3) << "a short write reports its count";
  EXPECT_EQ(ZqWritedata(data, 5), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(ZqWritedata(data, 5), 0);
  EXPECT_EQ(ZqWritedata(data, 5), 5);
  // Four calls gave four writes on the port, so neither the short write nor the failed one was
  // retried.
  ASSERT_EQ(port.Writes().size(), 4u);
  EXPECT_EQ(port.Writes()[0].timeoutMs, ZQ_WRITE_TIMEOUT_MS);

  uint8_t buffer[8] = {};
  port.QueueReply({0xAA, 0xBB});
  EXPECT_EQ(ZqReaddata(buffer, 8), 2);
  EXPECT_EQ(buffer[1], 0xBB);
  // A negative result from the port becomes the same failure status as before, whatever its value,
  // while a silent read of 0 below is an ordinary result.
  port.SetSilentReadResult(-100);
  EXPECT_EQ(ZqReaddata(buffer, 8), ZQ_STATUS_LINK_FAILED);
  port.SetSilentReadResult(0);
  EXPECT_EQ(ZqReaddata(buffer, 8), 0);
  EXPECT_EQ(port.ReadTimeouts().front(), ZQ_READ_TIMEOUT_MS);
  EXPECT_TRUE(ZqIsDeviceOpen()) << "a failed transfer leaves the link open";
}

}  // namespace
}  // namespace pelcor::test
