// The parallel port on pseudo-terminals (and a FIFO) named by PELCOR_LPT<n>.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/core/fake_usb_tree.h"
#include "link/parallel_line.h"
#include "link/parallel_port.h"
#include "pelcor.h"
#include "support/pty_device.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/forked_child.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Holds bytes that terminal processing could change, such as 0x0A, which may go out as 0x0D 0x0A.
// An exact match at the far end therefore shows that nothing was translated.
const std::vector<std::uint8_t> kProbe = Bytes({0x1B, 0x40, 0x0A, 0x0D, 0x00, 0xFF, 0x1D, 0x56, 0x42, 0x00});

// Writes through the process's link, so a test has to open a device first; otherwise the result is
// ZQ_STATUS_NO_LINK.
int WriteProbe() { return ZqWritedata(kProbe.data(), static_cast<int>(kProbe.size())); }

TEST(LptDeviceName, IsTheKernelsLineUnlessTheEnvironmentNamesAnother) {
  {
    ScopedEnv lpt1("PELCOR_LPT1", std::nullopt);
    ScopedEnv lpt2("PELCOR_LPT2", std::nullopt);
    // Ports count from 1 and the kernel's lines from 0, so port 1 is lp0 and port 2 is lp1.
    EXPECT_EQ(LptDeviceName(1), "/dev/lp0");
    EXPECT_EQ(LptDeviceName(2), "/dev/lp1");
  }
  {
    ScopedEnv lpt1("PELCOR_LPT1", "/dev/ttyUSB3");
    ScopedEnv lpt2("PELCOR_LPT2", "");  // empty counts as not set
    EXPECT_EQ(LptDeviceName(1), "/dev/ttyUSB3");
    EXPECT_EQ(LptDeviceName(2), "/dev/lp1");
  }
}

// Points both port numbers at pseudo-terminals whose master ends play the printer. The process's
// link is reset before and after each test, while the terminals and the environment names still
// exist.
class ParallelPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  PtyDevice lpt1_;
  PtyDevice lpt2_;
  // Declared after the terminals because the names are built from their paths. Destruction runs
  // the other way, so the names go before the devices they point to.
  ScopedEnv lpt1Name_{"PELCOR_LPT1", lpt1_.SlavePath()};
  ScopedEnv lpt2Name_{"PELCOR_LPT2", lpt2_.SlavePath()};
};

// Compares field by field, because a memcmp of the whole structure would also compare padding
// bytes.
bool SameLineSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && ::cfgetospeed(&a) == ::cfgetospeed(&b) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_F(ParallelPortTest, Ports11And12OpenTheirLinesWhateverTheSpeedAndFlowArguments) {
  struct Case {
    int port;
    int baud;
    int flow;
  };
  // Speeds such as 0 and flow values such as 99 or -5 are here to show that a parallel line takes
  // any of them without failing or acting on them.
  const Case cases[] = {{11, 9600, 1}, {11, 0, 0}, {11, 115200, 2}, {12, 2400, 3},
                        {12, 57600, 99}, {12, 0, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " baud " << c.baud << " flow " << c.flow);
    PtyDevice& line = c.port == 11 ? lpt1_ : lpt2_;
    PtyDevice& other = c.port == 11 ? lpt2_ : lpt1_;
    termios before{};
    // The settings belong to the terminal and not to one descriptor, so a change made through the
    // library's own descriptor would show up here too.
    ASSERT_EQ(::tcgetattr(line.SlaveFd(), &before), 0);
    ASSERT_EQ(ZqOpenDevice(c.port, c.baud, c.flow), ZQ_STATUS_OK);
    EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
    EXPECT_EQ(line.Receive(kProbe.size(), 2s), kProbe);
    EXPECT_TRUE(other.ReceiveAvailable(10ms).empty());
    termios after{};
    ASSERT_EQ(::tcgetattr(line.SlaveFd(), &after), 0);
    EXPECT_TRUE(SameLineSettings(before, after));
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

TEST_F(ParallelPortTest, AMissingDeviceFailsTheOpening) {
  // Overrides the fixture's name for this test only.
  ScopedEnv missing("PELCOR_LPT1", "/nonexistent/lp-for-pelcor-tests");
  EXPECT_EQ(ZqOpenDevice(11, 9600, 1), ZQ_STATUS_LINK_FAILED);
  EXPECT_FALSE(ZqIsDeviceOpen());
  EXPECT_EQ(WriteProbe(), ZQ_STATUS_NO_LINK);
}

TEST_F(ParallelPortTest, TheLineIsSharedWithOtherHolders) {
  // Someone else holds the line, even with a lock: the opening still succeeds.
  const int holder = ::open(lpt1_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock conflicts between separate openings even within one process, so an opening that tried
  // to take its own lock without waiting would fail here.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(ZqOpenDevice(11, 9600, 1), ZQ_STATUS_OK);
  ParallelPort second(1);
  EXPECT_EQ(second.Open(), 0);
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(lpt1_.Receive(kProbe.size(), 2s), kProbe);
  ::close(holder);
}

TEST_F(ParallelPortTest, AWriteThePrinterTakesLateStillReturnsTheFullCount) {
  ASSERT_EQ(ZqOpenDevice(11, 9600, 1), ZQ_STATUS_OK);
  // More than the pseudo-terminal buffers, so the write must wait for the printer.
  std::vector<std::uint8_t> job(256 * 1024);
  // The factor 7 is odd, so the values run through all 256 bytes before repeating (i = 37 gives
  // 259, stored as 3). Lost or swapped bytes therefore show in the comparison.
  for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> received;
  // The printer starts reading after 400 ms. The lower bound of 300 ms below leaves room for the
  // thread starting before the clock is read.
  std::thread printer([&] {
    std::this_thread::sleep_for(400ms);
    received = lpt1_.Receive(job.size(), 10s);
  });
  const auto start = Clock::now();
  EXPECT_EQ(ZqWritedata(job.data(), static_cast<int>(job.size())), static_cast<int>(job.size()));
  const auto took = Clock::now() - start;
  // The join comes before the comparison because the thread fills received.
  printer.join();
  EXPECT_GE(took, 300ms);  // it did wait for the printer
  EXPECT_EQ(received, job);
}

TEST_F(ParallelPortTest, AFifoServesAsTheLine) {
  TempWorkDir dir;
  const std::string fifo = (dir.Path() / "lpt-fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open without a writer. It has to come first, since opening a FIFO
  // only for writing would block or fail while nobody reads.
  const int printer = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(printer, 0);
  ScopedEnv name("PELCOR_LPT2", fifo);
  ASSERT_EQ(ZqOpenDevice(12, 9600, 1), ZQ_STATUS_OK);
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  // Four spare bytes make any surplus output show up as a larger count.
  std::vector<std::uint8_t> got(kProbe.size() + 4);
  EXPECT_EQ(::read(printer, got.data(), got.size()), static_cast<ssize_t>(kProbe.size()));
  got.resize(kProbe.size());
  EXPECT_EQ(got, kProbe);
  ::close(printer);
}

TEST_F(ParallelPortTest, AReadWithoutAnswerFailsAfterTheTimeoutAndTheLineStaysOpen) {
  ASSERT_EQ(ZqOpenDevice(11, 9600, 1), ZQ_STATUS_OK);
  std::uint8_t buffer[8] = {};
  const auto start = Clock::now();
  // Silence is a failure in this call, whereas ZqReadLink returns 0 when its time-out passes.
  EXPECT_EQ(ZqReaddata(buffer, sizeof buffer), ZQ_STATUS_LINK_FAILED);
  const auto waited = Clock::now() - start;
  // Only tells "waited for the read time-out" from "gave up at once".
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
  EXPECT_TRUE(ZqIsDeviceOpen());
  lpt1_.Send(Bytes({0x12, 0x34}));
  ASSERT_EQ(ZqReaddata(buffer, sizeof buffer), 2);
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], 0x34);
}

// The line's own results, with short time-outs.
TEST_F(ParallelPortTest, LineResultsTellTimeOutFromFailureToStart) {
  ParallelLine line;
  std::uint8_t buffer[8] = {};
  // The line has its own codes: -3 when a transfer could not start, -1 when time ran out.
  EXPECT_EQ(line.Read(buffer, sizeof buffer, 10), -3);  // nothing open yet
  EXPECT_EQ(line.Write(kProbe.data(), 2, 10), -3);
  ASSERT_TRUE(line.Open(1));
  ASSERT_TRUE(line.IsHeld());
  // On a held line a length of zero or less counts as done and gives 0, without waiting.
  EXPECT_EQ(line.Read(buffer, 0, 10), 0);
  EXPECT_EQ(line.Write(kProbe.data(), -1, 10), 0);
  EXPECT_EQ(line.Read(buffer, sizeof buffer, 100), -1);
  const std::vector<std::uint8_t> flood(1 << 20, 0xAA);
  // Part of the megabyte fits in the terminal's buffers, yet the result is plain -1; it does not
  // tell how much went.
  EXPECT_EQ(line.Write(flood.data(), static_cast<int>(flood.size()), 200), -1);
  line.Release();
  EXPECT_FALSE(line.IsHeld());
}

TEST_F(ParallelPortTest, OnAHungUpLineTransfersFailToStart) {
  ParallelLine line;
  ASSERT_TRUE(line.Open(2));
  // Closing the master hangs up the slave side: writes then fail with an error, while reads meet
  // the end of the input.
  lpt2_.CloseMaster();
  EXPECT_EQ(line.Write(kProbe.data(), 2, 100), -3);
  // The read side sees the end of the input at once: a read of nothing.
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(line.Read(buffer, sizeof buffer, 100), 0);
}

TEST_F(ParallelPortTest, ThePortTurnsEveryLineFailureIntoMinusTwoAndStaysOpen) {
  ParallelPort port(1);
  std::uint8_t buffer[8] = {};
  // The port's codes differ from the line's: -1 means not open, and -2 covers every failure once
  // it is open.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 10), -1);  // not open
  EXPECT_EQ(port.Write(kProbe.data(), 2, 10), -1);
  EXPECT_EQ(port.DiscardInput(), -1);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 50), -2);  // time-out
  // The line answers 0 to an empty read, but the port turns that into -2 as well.
  EXPECT_EQ(port.Read(buffer, 0, 50), -2);              // nothing asked
  const std::vector<std::uint8_t> flood(1 << 20, 0xAA);
  EXPECT_EQ(port.Write(flood.data(), static_cast<int>(flood.size()), 100), -2);
  EXPECT_TRUE(port.IsOpen());
  lpt1_.CloseMaster();
  EXPECT_EQ(port.Write(kProbe.data(), 2, 50), -2);  // the printer went away
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Close(), 0);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(ParallelPortTest, AFailedWriteKeepsWhatWentAndWhy) {
  ParallelPort port(1);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write(kProbe.data(), static_cast<int>(kProbe.size()), 1000),
            static_cast<int>(kProbe.size()));
  EXPECT_EQ(port.LastWriteSent(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(port.LastError(), 0);
  // Takes the probe out of the terminal so that the flood starts with empty buffers.
  lpt1_.ReceiveAvailable(50ms);
  // The printer takes nothing: part of the job went, the rest ran out of time.
  const std::vector<std::uint8_t> flood(1 << 20, 0xAA);
  EXPECT_EQ(port.Write(flood.data(), static_cast<int>(flood.size()), 100), -2);
  EXPECT_GT(port.LastWriteSent(), 0);
  EXPECT_LT(port.LastWriteSent(), static_cast<int>(flood.size()));
  EXPECT_EQ(port.LastError(), ETIMEDOUT);
  lpt1_.CloseMaster();
  EXPECT_EQ(port.Write(kProbe.data(), 2, 50), -2);
  // The count and the reason belong to the latest write: the flood's count gives way to 0, and
  // ETIMEDOUT to the EIO of a hung-up terminal.
  EXPECT_EQ(port.LastWriteSent(), 0);
  EXPECT_EQ(port.LastError(), EIO);
}

TEST_F(ParallelPortTest, DiscardInputDropsWhatThePrinterSent) {
  ParallelPort port(2);
  ASSERT_EQ(port.Open(), 0);
  // More than one read's worth: everything goes, not just the first piece.
  lpt2_.Send(std::vector<std::uint8_t>(10000, 5));
  // Gives the bytes time to reach the line's side. Any that arrived after the discard would be
  // found by the read below.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(port.DiscardInput(), 0);
  std::uint8_t buffer[4];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 50), -2);
  EXPECT_EQ(port.DiscardInput(), 0);  // nothing to drop
  // Input sent after a discard must still arrive, so the discard may not leave the line closed to
  // reading.
  lpt2_.Send(Bytes({0x16}));
  ASSERT_EQ(port.Read(buffer, sizeof buffer, 1000), 1);
  EXPECT_EQ(buffer[0], 0x16);
}

TEST_F(ParallelPortTest, AForkedChildThatExitsLeavesTheLineWorkingForItsParent) {
  ASSERT_EQ(ZqOpenDevice(11, 9600, 1), ZQ_STATUS_OK);
  termios before{};
  ASSERT_EQ(::tcgetattr(lpt1_.SlaveFd(), &before), 0);
  // The child inherits the open descriptor and shares the terminal with its parent, so whatever
  // its exit did to the line would show in the settings and in the transfers both ways below.
  ASSERT_TRUE(ForkedChildExits(5s));
  termios after{};
  ASSERT_EQ(::tcgetattr(lpt1_.SlaveFd(), &after), 0);
  EXPECT_TRUE(SameLineSettings(before, after));
  EXPECT_TRUE(ZqIsDeviceOpen());
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(lpt1_.Receive(kProbe.size(), 2s), kProbe);
  lpt1_.Send(Bytes({0x12}));
  std::uint8_t buffer[4] = {};
  ASSERT_EQ(ZqReaddata(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 0x12);
}

}  // namespace
}  // namespace pelcor::test
