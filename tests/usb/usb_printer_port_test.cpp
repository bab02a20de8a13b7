// The USB printer port through the exports, on a fake sysfs tree whose
// device nodes are pseudo-terminals. Openings here pay the real 50 ms
// search pauses, so the trees are kept short.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/core/fake_usb_tree.h"
#include "link/process_link.h"
#include "link/usb_printer_port.h"
#include "pelcor.h"
#include "support/pty_device.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/forked_child.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::uint8_t> kProbe = Bytes({0x1B, 0x40, 0x0A, 0x0D, 0x00, 0xFF, 0x10, 0x04, 0x01});

class UsbPrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  // Adds a printer with the right ids whose device node is a new pty.
  PtyDevice& AddPrinter(unsigned number) {
    ptys_.push_back(std::make_unique<PtyDevice>());
    tree_.AddPrinter(number);
    tree_.LinkNode(number, ptys_.back()->SlavePath());
    return *ptys_.back();
  }

  FakeUsbTree tree_;
  std::vector<std::unique_ptr<PtyDevice>> ptys_;
};

int WriteProbe() { return ZqWritedata(kProbe.data(), static_cast<int>(kProbe.size())); }

TEST_F(UsbPrinterPortTest, PortNumberSelectsAmongThePrintersWithTheRightIds) {
  tree_.AddMember(0, "04b8", "0202");  // a printer of another maker: skipped
  PtyDevice& first = AddPrinter(1);
  PtyDevice& second = AddPrinter(2);
  struct Case {
    int port;
    PtyDevice* expected;
    PtyDevice* other;
  };
  for (const Case& c : {Case{0, &first, &second}, Case{20, &first, &second},
                        Case{21, &second, &first}}) {
    SCOPED_TRACE(c.port);
    ASSERT_EQ(ZqOpenDevice(c.port, 9600, 1), ZQ_STATUS_OK);
    EXPECT_TRUE(ZqIsDeviceOpen());
    EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
    EXPECT_EQ(c.expected->Receive(kProbe.size(), 2s), kProbe);
    EXPECT_TRUE(c.other->ReceiveAvailable(20ms).empty());
    EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

TEST_F(UsbPrinterPortTest, NoMatchingPrinterFailsTheOpening) {
  tree_.AddMember(0, "04b8", "0202");
  for (int port : {0, 20, 25}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ZqOpenDevice(port, 9600, 1), ZQ_STATUS_LINK_FAILED);
    EXPECT_FALSE(ZqIsDeviceOpen());
    ASSERT_NE(ProcessLink().Port(), nullptr);  // the unopened port stays
    EXPECT_EQ(WriteProbe(), ZQ_STATUS_NO_LINK);
  }
}

TEST_F(UsbPrinterPortTest, Port30NeverOpensEvenWithElevenPrinters) {
  for (unsigned n = 0; n <= 10; ++n) AddPrinter(n);
  EXPECT_EQ(ZqOpenDevice(30, 9600, 1), ZQ_STATUS_LINK_FAILED);
  // The tenth printer is within reach.
  ASSERT_EQ(ZqOpenDevice(29, 9600, 1), ZQ_STATUS_OK);
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(ptys_[9]->Receive(kProbe.size(), 2s), kProbe);
}

TEST_F(UsbPrinterPortTest, APrinterHeldByAnotherUserHandsItsPlaceOn) {
  PtyDevice& held = AddPrinter(0);
  PtyDevice& free = AddPrinter(1);
  const int holder = ::open(tree_.NodePath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(free.Receive(kProbe.size(), 2s), kProbe);
  EXPECT_TRUE(held.ReceiveAvailable(20ms).empty());
  ::close(holder);
}

TEST_F(UsbPrinterPortTest, TheOpenLinkHoldsTheDeviceUntilItIsClosed) {
  AddPrinter(0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  UsbPrinterPort second(0);
  EXPECT_EQ(second.Open(), -1);
  EXPECT_FALSE(second.IsOpen());
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(second.Open(), 0);
  EXPECT_EQ(second.Close(), 0);
  EXPECT_FALSE(second.IsOpen());
}

TEST_F(UsbPrinterPortTest, DestroyingAnOpenPortReleasesTheDevice) {
  AddPrinter(0);
  auto port = std::make_unique<UsbPrinterPort>(0);
  ASSERT_EQ(port->Open(), 0);
  EXPECT_EQ(OpenExclusive(tree_.NodePath(0)), -1);
  port.reset();
  const int fd = OpenExclusive(tree_.NodePath(0));
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

TEST_F(UsbPrinterPortTest, BytesTravelBothWaysUnchanged) {
  PtyDevice& printer = AddPrinter(0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(printer.Receive(kProbe.size(), 2s), kProbe);

  const auto reply = Bytes({0x12, 0x00, 0x0A, 0x7F});
  printer.Send(reply);
  std::uint8_t buffer[16] = {};
  ASSERT_EQ(ZqReaddata(buffer, sizeof buffer), static_cast<int>(reply.size()));
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + reply.size()), reply);
}

TEST_F(UsbPrinterPortTest, AReadIsLimitedToTheBufferLength) {
  PtyDevice& printer = AddPrinter(0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  printer.Send(Bytes({1, 2, 3, 4, 5}));
  std::this_thread::sleep_for(20ms);
  std::uint8_t buffer[8] = {};
  ASSERT_EQ(ZqReaddata(buffer, 2), 2);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(buffer[2], 0);  // nothing beyond the length
  ASSERT_EQ(ZqReaddata(buffer, 8), 3);
  EXPECT_EQ(buffer[0], 3);
}

TEST_F(UsbPrinterPortTest, AReadWithoutAnswerGivesUpAfterTheTimeoutAndTheNextStartsAfresh) {
  PtyDevice& printer = AddPrinter(0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  std::uint8_t buffer[4] = {};
  const auto start = Clock::now();
  EXPECT_EQ(ZqReaddata(buffer, sizeof buffer), ZQ_STATUS_LINK_FAILED);
  const auto waited = Clock::now() - start;
  // Only tells "waited for the read time-out" from "gave up at once".
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
  EXPECT_TRUE(ZqIsDeviceOpen());

  // An answer that comes while the next read waits is returned by it.
  std::thread late([&printer] {
    std::this_thread::sleep_for(100ms);
    printer.Send(Bytes({0x16}));
  });
  EXPECT_EQ(ZqReaddata(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 0x16);
  late.join();
}

TEST_F(UsbPrinterPortTest, DiscardInputDropsWhatThePrinterSent) {
  PtyDevice& printer = AddPrinter(0);
  UsbPrinterPort port(0);
  EXPECT_EQ(port.DiscardInput(), -1);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Open(), 0);  // already open: nothing happens
  // More than one read's worth: everything goes, not just the first piece.
  printer.Send(std::vector<std::uint8_t>(10000, 9));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(port.DiscardInput(), 0);
  std::uint8_t buffer[4];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 50), -1);
  EXPECT_EQ(port.DiscardInput(), 0);  // nothing to drop
  // What the printer sends afterwards is read as usual.
  printer.Send(Bytes({0x16}));
  ASSERT_EQ(port.Read(buffer, sizeof buffer, 1000), 1);
  EXPECT_EQ(buffer[0], 0x16);
}

TEST_F(UsbPrinterPortTest, AForkedChildThatExitsLeavesTheDeviceHeldByItsParent) {
  PtyDevice& printer = AddPrinter(0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  ASSERT_TRUE(ForkedChildExits(5s));
  EXPECT_EQ(OpenExclusive(tree_.NodePath(0)), -1);  // still held
  EXPECT_TRUE(ZqIsDeviceOpen());
  EXPECT_EQ(WriteProbe(), static_cast<int>(kProbe.size()));
  EXPECT_EQ(printer.Receive(kProbe.size(), 2s), kProbe);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  const int fd = OpenExclusive(tree_.NodePath(0));
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

TEST_F(UsbPrinterPortTest, AWriteThePrinterDoesNotTakeFailsAtTheTimeoutAndLeavesThePortOpen) {
  PtyDevice& printer = AddPrinter(0);
  UsbPrinterPort port(0);
  ASSERT_EQ(port.Open(), 0);
  // Far more than the pseudo-terminal buffers while nobody reads.
  const std::vector<std::uint8_t> flood(1 << 20, 0x55);
  EXPECT_EQ(port.Write(flood.data(), static_cast<int>(flood.size()), 200), -1);
  EXPECT_TRUE(port.IsOpen());
  printer.ReceiveAvailable(100ms);  // the printer catches up
  EXPECT_EQ(port.Write(kProbe.data(), static_cast<int>(kProbe.size()), 1000),
            static_cast<int>(kProbe.size()));
  EXPECT_EQ(printer.Receive(kProbe.size(), 2s), kProbe);
}

TEST_F(UsbPrinterPortTest, AHungUpDeviceFailsWritesAndReads) {
  PtyDevice& printer = AddPrinter(0);
  ASSERT_EQ(ZqOpenDevice(0, 9600, 1), ZQ_STATUS_OK);
  printer.CloseMaster();
  EXPECT_EQ(WriteProbe(), ZQ_STATUS_LINK_FAILED);
  std::uint8_t buffer[4];
  // The hung-up node's end of input is the device gone, not an empty
  // answer: the read fails. The call first tries to open the printer again
  // (a USB link comes back), for at most 2 s.
  const auto start = Clock::now();
  EXPECT_EQ(ZqReaddata(buffer, sizeof buffer), ZQ_STATUS_LINK_FAILED);
  EXPECT_LT(Clock::now() - start, 2500ms);
  EXPECT_TRUE(ZqIsDeviceOpen());
}

TEST_F(UsbPrinterPortTest, AClosedPortRefusesTransfers) {
  AddPrinter(0);
  UsbPrinterPort port(0);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 10), -1);
  EXPECT_EQ(port.Write(kProbe.data(), 2, 10), -1);
  ASSERT_EQ(port.Open(), 0);
  ASSERT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Write(kProbe.data(), 2, 10), -1);
}

}  // namespace
}  // namespace pelcor::test
