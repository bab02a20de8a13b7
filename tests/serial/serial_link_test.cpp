// A COM line through the library's exports, with the printer simulator on the
// other end of a pseudo-terminal named by PELCOR_COM3.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "link/process_link.h"
#include "pelcor.h"
#include "serial_test_support.h"
#include "support/core/scripted_port.h"
#include "support/forked_child.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  void OpenLine(int speed = 9600, int flowMode = 1) {
    ASSERT_EQ(ZqOpenDevice(kSimulatedCom, speed, flowMode), ZQ_STATUS_OK);
    ASSERT_NE(SlotSerialPort(), nullptr);
  }
  const SerialLine& Comm() { return SlotSerialPort()->Comm(); }

  SimulatedComLine line_{kSimulatedCom};
  PrinterSimulator& sim_ = line_.Printer();
};

TEST_F(SerialLinkTest, StatusRequestIsAnsweredByThePrinter) {
  sim_.SetStatus(1, 0x16);
  sim_.SetStatus(4, 0x72);
  OpenLine();
  EXPECT_EQ(ZqGetstatus(1), 0x16);
  EXPECT_EQ(ZqGetstatus(4), 0x72);
  EXPECT_EQ(sim_.Received(), (Bytes{0x10, 0x04, 0x01, 0x10, 0x04, 0x04}));
}

TEST_F(SerialLinkTest, StatusRequestWithoutAnswerIsNotCarriedOut) {
  sim_.SetStatus(2, std::nullopt);
  OpenLine();
  EXPECT_EQ(ZqGetstatus(2), ZQ_STATUS_NOT_DONE);
  EXPECT_TRUE(ZqIsDeviceOpen());  // a missing answer leaves the link open
}

TEST_F(SerialLinkTest, BytesThatDoNotFitStayForTheNextRead) {
  OpenLine();
  const Bytes sent = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  sim_.Send(sent);
  ASSERT_TRUE(WaitForBuffered(Comm(), sent.size(), 2s));
  std::uint8_t first[4] = {};
  EXPECT_EQ(ZqReaddata(first, 4), 4);
  EXPECT_EQ(Bytes(first, first + 4), Bytes(sent.begin(), sent.begin() + 4));
  std::uint8_t rest[4] = {};
  int got = 0;
  const long long ms = MillisecondsOf([&] { got = ZqReaddata(rest, 4); });
  RecordProperty("second_read_ms", static_cast<int>(ms));
  EXPECT_EQ(got, 2);
  EXPECT_EQ(Bytes(rest, rest + 2), Bytes(sent.begin() + 4, sent.end()));
}

TEST_F(SerialLinkTest, ManyBytesArrivingBeforeAnyReadComeOutWholeAndInOrder) {
  OpenLine();
  const Bytes sent = Pattern(3000);
  sim_.Send(sent);
  ASSERT_TRUE(WaitForBuffered(Comm(), sent.size(), 5s));
  // The queue doubled from its first size until the bytes fit.
  EXPECT_EQ(Comm().ReceiveCapacity(), 4u * SerialLine::kInitialBufferSize);
  Bytes got(4096);
  ASSERT_EQ(ZqReaddata(got.data(), static_cast<int>(got.size())), 3000);
  got.resize(3000);
  EXPECT_EQ(got, sent);
}

TEST_F(SerialLinkTest, ReadWithNothingReceivedFailsAfterTheShortSerialWait) {
  OpenLine();
  std::uint8_t byte = 0;
  int got = 0;
  const long long ms = MillisecondsOf([&] { got = ZqReaddata(&byte, 1); });
  EXPECT_EQ(got, ZQ_STATUS_LINK_FAILED);
  // The serial line waits its own 200 ms, not the library's 1000 ms.
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 900);
  EXPECT_TRUE(ZqIsDeviceOpen());
}

TEST_F(SerialLinkTest, WrittenBytesReachThePrinterUnchanged) {
  OpenLine(115200, 0);
  const Bytes sent = Pattern(20000);
  EXPECT_EQ(ZqWritedata(sent.data(), static_cast<int>(sent.size())), 20000);
  ASSERT_TRUE(sim_.WaitForReceived(sent.size(), 5s));
  EXPECT_EQ(sim_.Received(), sent);
}

TEST_F(SerialLinkTest, AbsentComLineLeavesTheUnopenedPortInTheSlot) {
  TempWorkDir dir;
  ScopedEnv absent(ComLineVariable(4), (dir.Path() / "no-such-tty").string());
  EXPECT_EQ(ZqOpenDevice(4, 9600, 1), ZQ_STATUS_LINK_FAILED);
  ASSERT_NE(SlotSerialPort(), nullptr);
  EXPECT_FALSE(SlotSerialPort()->IsOpen());
  EXPECT_FALSE(ZqIsDeviceOpen());
  const std::uint8_t byte = 0x1B;
  EXPECT_EQ(ZqWritedata(&byte, 1), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  // The next opening builds a fresh port, which finds the simulated line.
  EXPECT_EQ(ZqOpenDevice(kSimulatedCom, 9600, 1), ZQ_STATUS_OK);
  EXPECT_TRUE(ZqIsDeviceOpen());
}

TEST(SerialDevicePathTest, EnvironmentNamesTheDeviceElseTheStandardLine) {
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(10), "/dev/ttyS9");
  {
    ScopedEnv named(ComLineVariable(10), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(10), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  }
  ScopedEnv empty(ComLineVariable(2), "");
  EXPECT_EQ(SerialDevicePath(2), "/dev/ttyS1");
}

TEST_F(SerialLinkTest, LineHeldByAnotherOpeningDoesNotOpen) {
  const int holder = ::open(sim_.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(ZqOpenDevice(kSimulatedCom, 9600, 1), ZQ_STATUS_LINK_FAILED);
  EXPECT_FALSE(ZqIsDeviceOpen());
  ::close(holder);
  EXPECT_EQ(ZqOpenDevice(kSimulatedCom, 9600, 1), ZQ_STATUS_OK);
}

// Whether another process can take the line for itself right now.
bool AnotherProcessCanLock(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SerialLinkTest, OpenLineIsHeldUntilClosed) {
  ASSERT_TRUE(AnotherProcessCanLock(sim_.DevicePath()));
  OpenLine();
  EXPECT_FALSE(AnotherProcessCanLock(sim_.DevicePath()));
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_TRUE(AnotherProcessCanLock(sim_.DevicePath()));
}

// Waits until the line's driver holds `count` received bytes nobody has read.
bool WaitForDriverInput(int fd, int count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int waiting = 0;
  while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return waiting >= count;
}

TEST_F(SerialLinkTest, ClosingDropsWhatWasReceivedAndNotRead) {
  OpenLine();
  sim_.Send({1, 2, 3});
  ASSERT_TRUE(WaitForBuffered(Comm(), 3, 2s));
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  // Bytes that arrive while the line is closed wait in the driver; the next
  // opening purges them along with everything before.
  sim_.Send({4, 5, 6});
  ASSERT_TRUE(WaitForDriverInput(sim_.Terminal().SlaveFd(), 3, 2s));
  OpenLine();
  std::uint8_t got[8] = {};
  EXPECT_EQ(ZqReaddata(got, 8), ZQ_STATUS_LINK_FAILED);
  sim_.Send({7});
  ASSERT_EQ(ZqReaddata(got, 8), 1);
  EXPECT_EQ(got[0], 7);
}

TEST_F(SerialLinkTest, DiscardInputDropsEverythingUnreadAndLaterBytesStillCome) {
  EXPECT_EQ(ZqDiscardInput(), ZQ_STATUS_NO_LINK);
  OpenLine();
  sim_.Send(Pattern(3000));
  ASSERT_TRUE(WaitForBuffered(Comm(), 3000, 2s));
  EXPECT_EQ(ZqDiscardInput(), ZQ_STATUS_OK);
  EXPECT_EQ(Comm().ReceivedCount(), 0u);
  std::uint8_t got[8] = {};
  EXPECT_EQ(ZqReaddata(got, 8), ZQ_STATUS_LINK_FAILED);  // nothing left
  EXPECT_EQ(ZqDiscardInput(), ZQ_STATUS_OK);             // nothing to drop
  sim_.Send({7});
  ASSERT_EQ(ZqReaddata(got, 8), 1);
  EXPECT_EQ(got[0], 7);
  SerialPort& port = *SlotSerialPort();
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.DiscardInput(), -1);
}

TEST_F(SerialLinkTest, LateStatusReplyIsNotTakenForTheNextRequestsAnswer) {
  sim_.SetStatus(1, 0x12);
  sim_.SetStatus(2, 0x34);
  OpenLine();
  // Busy: the answer comes after the status read has given up.
  sim_.SetReplyDelay(600ms);
  EXPECT_EQ(ZqGetstatus(1), ZQ_STATUS_NOT_DONE);
  sim_.SetReplyDelay(0ms);
  ASSERT_TRUE(sim_.WaitForRepliesSent(2s));
  ASSERT_TRUE(WaitForBuffered(Comm(), 1, 2s));  // 0x12, unread
  EXPECT_EQ(ZqGetstatus(2), 0x34);
  EXPECT_EQ(ZqGetstatus(1), 0x12);
  // The discarding reads nothing from the printer: the requests went out as always.
  EXPECT_EQ(sim_.Received(), (Bytes{0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x01}));
}

TEST_F(SerialLinkTest, ForkedChildThatExitsLeavesTheLineToItsParent) {
  OpenLine(9600, 1);
  // Bytes on their way to the printer that it has not taken yet: a flush of
  // the line from the child would drop them.
  sim_.SetReading(false);
  const Bytes onTheWay = {0x1B, 0x40, 0x0A};
  ASSERT_EQ(::write(sim_.Terminal().SlaveFd(), onTheWay.data(), onTheWay.size()), 3);

  ASSERT_TRUE(ForkedChildExits(5s));

  EXPECT_TRUE(ZqIsDeviceOpen());
  EXPECT_FALSE(AnotherProcessCanLock(sim_.DevicePath()));  // still held
  sim_.SetReading(true);
  ASSERT_TRUE(sim_.WaitForReceived(onTheWay.size(), 2s));
  EXPECT_FALSE(sim_.WaitForReceived(onTheWay.size() + 1, 100ms));
  EXPECT_EQ(sim_.Received(), onTheWay);
  // The parent's worker still takes replies in.
  sim_.SetStatus(1, 0x16);
  EXPECT_EQ(ZqGetstatus(1), 0x16);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_TRUE(AnotherProcessCanLock(sim_.DevicePath()));
}

TEST_F(SerialLinkTest, ClosedPortRefusesTransfers) {
  SerialPort port(kSimulatedCom, 9600, 0);
  std::uint8_t byte = 0;
  EXPECT_EQ(port.Read(&byte, 1, 1000), -1);
  EXPECT_EQ(port.Write(&byte, 1, 20000), -1);
  EXPECT_EQ(port.Close(), 0);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Open(), 0);  // already open: nothing happens
  EXPECT_EQ(port.Write(&byte, 1, 20000), 1);
  EXPECT_EQ(port.Read(&byte, 1, 1000), -2);
}

// CPU time this process used so far.
std::chrono::microseconds ProcessCpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST_F(SerialLinkTest, PeerHangingUpDuringAReadFailsTheReadAndLeavesTheLineClosable) {
  OpenLine();
  std::thread hangUp([&] {
    std::this_thread::sleep_for(50ms);
    sim_.HangUp();
  });
  std::uint8_t byte = 0;
  EXPECT_EQ(ZqReaddata(&byte, 1), ZQ_STATUS_LINK_FAILED);
  hangUp.join();
  // A dead line must not keep the worker busy: over half a second of idling
  // the process uses far less than the 500 ms of CPU that spinning takes.
  const auto before = ProcessCpuTime();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(ProcessCpuTime() - before, std::chrono::milliseconds(200));
  EXPECT_EQ(ZqReaddata(&byte, 1), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(ZqWritedata(&byte, 1), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_FALSE(ZqIsDeviceOpen());
}

TEST_F(SerialLinkTest, PeerHangingUpDuringAWriteFailsTheWriteBeforeItsDeadline) {
  OpenLine(9600, 0);
  sim_.SetReading(false);  // the output backs up and the write has to wait
  const Bytes big = Pattern(1 << 20);
  std::thread hangUp([&] {
    std::this_thread::sleep_for(200ms);
    sim_.HangUp();
  });
  int result = 0;
  const long long ms =
      MillisecondsOf([&] { result = ZqWritedata(big.data(), static_cast<int>(big.size())); });
  hangUp.join();
  EXPECT_EQ(result, ZQ_STATUS_LINK_FAILED);
  EXPECT_LT(ms, 10000);  // failed on the hang-up, not at the deadline
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
}

}  // namespace
}  // namespace pelcor::test
