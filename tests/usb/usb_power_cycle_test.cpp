// A USB printer that goes away and comes back under another node name (a
// power cycle): transfers on the old node fail at once, and closing and
// opening the port again finds the printer by its ids.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <memory>
#include <vector>

#include "link/port_factory.h"
#include "link/printer_address.h"
#include "link/usb_printer_port.h"
#include "support/byte_pattern.h"
#include "support/capture_file.h"
#include "support/core/fake_usb_tree.h"
#include "support/pty_device.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far below the time-outs given to the transfers here.
constexpr auto kPrompt = 500ms;

template <typename Action>
Clock::duration TimeOf(Action&& action) {
  const auto start = Clock::now();
  action();
  return Clock::now() - start;
}

// Gives null for an address that does not parse, so a test has to check the pointer before it
// opens the port.
std::unique_ptr<PrinterPort> PortFor(const char* address) {
  const auto parsed = ParsePrinterAddress(address);
  return parsed ? MakePort(*parsed) : nullptr;
}

TEST(UsbPowerCycleTest, TheOldNodeFailsAndOpeningAgainFindsThePrinterUnderItsNewName) {
  FakeUsbTree tree;
  // The search has to pass over this member by its ids at both openings, when the wanted printer
  // is member 1 and again when it is member 4.
  tree.AddMember(0, "04b8", "0202");  // another printer, there all along
  auto before = std::make_unique<PtyDevice>();
  tree.AddMember(1, "0483", "7540");
  tree.LinkNode(1, before->SlavePath());
  const std::unique_ptr<PrinterPort> port = PortFor("usb://0483:7540");
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->Open(), 0);
  const std::vector<std::uint8_t> job = Bytes({0x1B, 0x40, 'A'});
  ASSERT_EQ(port->Write(job.data(), 3, 1000), 3);
  EXPECT_EQ(before->Receive(3, 2s), job);

  PtyDevice after;
  before->CloseMaster();
  // Member 1 comes back as member 4 with its node on the new pseudo-terminal. The port still holds
  // the descriptor of the old one, which the closed master has hung up.
  tree.PowerCycle(1, 4, after.SlavePath());

  std::uint8_t buffer[4];
  // Each transfer may take 2000 ms, so all three ending within 500 ms together shows that none sat
  // out its time-out.
  EXPECT_LT(TimeOf([&] {
              EXPECT_EQ(port->Write(job.data(), 3, 2000), -1);
              EXPECT_EQ(port->LastWriteSent(), 0);
              // Read before the next transfers, so that the error is the one the write left.
              EXPECT_EQ(port->LastError(), EIO);
              // ReadWithin returns 0 when the printer is merely silent, so -1 here tells a lost
              // line from a missing answer.
              EXPECT_EQ(port->ReadWithin(buffer, sizeof buffer, 2000), -1);
              EXPECT_EQ(port->Read(buffer, sizeof buffer, 2000), -1);
            }),
            kPrompt);
  EXPECT_TRUE(port->IsOpen()) << "the port stays for its owner to close";
  EXPECT_TRUE(port->LineLost());
  EXPECT_LT(TimeOf([&] { EXPECT_EQ(port->Close(), 0); }), kPrompt);

  // The same port object searches again by ids, which leads it to the new node, and a successful
  // opening clears the lost state.
  ASSERT_EQ(port->Open(), 0);
  EXPECT_FALSE(port->LineLost());
  EXPECT_EQ(port->Write(job.data(), 3, 1000), 3);
  EXPECT_EQ(port->LastWriteSent(), 3);
  EXPECT_EQ(after.Receive(3, 2s), job);
  after.Send(Bytes({0x16}));
  ASSERT_EQ(port->ReadWithin(buffer, sizeof buffer, 2000), 1);
  EXPECT_EQ(buffer[0], 0x16);
  EXPECT_EQ(port->Close(), 0);
}

TEST(UsbPowerCycleTest, APrinterThatHasNotComeBackYetFailsTheOpeningUntilItHas) {
  FakeUsbTree tree;
  auto before = std::make_unique<PtyDevice>();
  tree.AddPrinter(0);
  tree.LinkNode(0, before->SlavePath());
  UsbPrinterPort port(UsbIds{0x0483, 0x7540}, 0);
  ASSERT_EQ(port.Open(), 0);
  before->CloseMaster();
  PtyDevice after;
  tree.PowerCycle(0, 2, after.SlavePath());
  // The sysfs entry with the matching ids remains, so the search finds the printer but has no node
  // to open. This is the short gap in which a device is listed before its node exists.
  std::filesystem::remove(tree.NodePath(2));  // the node is not there yet
  ASSERT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Open(), -1);
  EXPECT_FALSE(port.IsOpen());
  tree.LinkNode(2, after.SlavePath());
  ASSERT_EQ(port.Open(), 0);
  const std::vector<std::uint8_t> job = Pattern(5000);
  EXPECT_EQ(port.Write(job.data(), static_cast<int>(job.size()), 2000),
            static_cast<int>(job.size()));
  EXPECT_EQ(after.Receive(job.size(), 2s), job);
}

TEST(UsbPowerCycleTest, SilenceOrSlownessOfAPrinterThatIsThereIsNoLoss) {
  FakeUsbTree tree;
  PtyDevice printer;
  tree.AddPrinter(0);
  tree.LinkNode(0, printer.SlavePath());
  UsbPrinterPort port(0);
  ASSERT_EQ(port.Open(), 0);
  std::uint8_t buffer[4];
  const auto took = TimeOf([&] { EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 150), 0); });
  // The bound lies 10 ms under the 150 ms asked for; it shows that the read waited instead of
  // returning at once.
  EXPECT_GE(took, 140ms);
  EXPECT_EQ(port.LastError(), 0);
  EXPECT_FALSE(port.LineLost());
  // Nor is a write the printer does not take in time.
  const std::vector<std::uint8_t> flood(1 << 20, 0x55);
  // 1 << 20 is 1048576 bytes, more than the pseudo-terminal buffers while nobody reads the master.
  // The write therefore runs out of its 100 ms and reports ETIMEDOUT, where a lost line reports
  // EIO.
  EXPECT_EQ(port.Write(flood.data(), static_cast<int>(flood.size()), 100), -1);
  EXPECT_EQ(port.LastError(), ETIMEDOUT);
  EXPECT_FALSE(port.LineLost());
  printer.ReceiveAvailable(100ms);
  printer.Send(Bytes({0x12}));
  // The port was not opened again after the failed write, so this read shows that a time-out
  // leaves the descriptor usable.
  EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 2000), 1);
}

}  // namespace
}  // namespace pelcor::test
