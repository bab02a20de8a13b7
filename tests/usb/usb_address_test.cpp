// USB printers named by address: other vendor and product ids through the
// fake sysfs tree, and a device node named directly.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/core/fake_usb_tree.h"
#include "pelcor.h"
#include "support/pty_device.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

// Holds a line feed, a NUL and 0xFF, which a path that treats the bytes as text could alter or
// stop at.
const std::vector<std::uint8_t> kProbe = Bytes({0x1B, 0x40, 0x0A, 0x00, 0xFF});

class UsbAddressTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  // The returned reference stays valid when later calls grow ptys_, because the vector holds
  // pointers and the devices themselves do not move.
  PtyDevice& AddMember(unsigned number, const char* vendor, const char* product) {
    ptys_.push_back(std::make_unique<PtyDevice>());
    tree_.AddMember(number, vendor, product);
    tree_.LinkNode(number, ptys_.back()->SlavePath());
    return *ptys_.back();
  }

  // Opens the address as a link of its own, writes the probe, closes.
  static void ProbeThrough(const std::string& address) {
    ZqLink* link = nullptr;
    // A failed ASSERT leaves this helper alone; the calling test goes on and then misses the probe
    // at the printer.
    ASSERT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_OK) << address;
    EXPECT_EQ(ZqWriteLink(link, kProbe.data(), static_cast<int32_t>(kProbe.size())),
              static_cast<int32_t>(kProbe.size()));
    EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  }

  FakeUsbTree tree_;
  std::vector<std::unique_ptr<PtyDevice>> ptys_;
};

TEST_F(UsbAddressTest, IdsAndIndexSelectAmongThePrinters) {
  PtyDevice& ours = AddMember(0, "0483", "7540");
  PtyDevice& epsonFirst = AddMember(1, "04b8", "0202");
  PtyDevice& other = AddMember(2, "04b8", "0e15");
  PtyDevice& epsonSecond = AddMember(3, "04B8", "0202");  // sysfs letters in either case
  struct Case {
    std::string address;
    PtyDevice* expected;
  };
  // The index counts from 0 among the members whose ids match, in the order of their numbers.
  // 04b8:0202 fits members 1 and 3, so index=1 means member 3; member 2 has another product id and
  // is not counted. Without an index the first match is taken.
  const Case cases[] = {
      {"usb://04b8:0202", &epsonFirst},       {"usb://04b8:0202?index=1", &epsonSecond},
      {"usb://04B8:0E15", &other},            {"usb://0483:7540", &ours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ProbeThrough(c.address);
    EXPECT_EQ(c.expected->Receive(kProbe.size(), 2s), kProbe);
    // By now the probe has reached its printer and the link is closed, so bytes sent to a wrong
    // printer would show up here. The Receive above also empties the expected printer for the next
    // row.
    for (const auto& pty : ptys_) {
      if (pty.get() != c.expected) {
        EXPECT_TRUE(pty->ReceiveAvailable(10ms).empty());
      }
    }
  }
}

TEST_F(UsbAddressTest, NoDeviceWithTheIdsFailsTheOpening) {
  AddMember(0, "0483", "7540");
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink("usb://04b8:0202", &link), ZQ_STATUS_LINK_FAILED);
  // One printer has these ids, so index 0 is the last valid one and index 1 finds nothing.
  EXPECT_EQ(ZqOpenLink("usb://0483:7540?index=1", &link), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(link, nullptr);
}

TEST_F(UsbAddressTest, TheProcesssLinkByIdsMatchesThePortNumber) {
  PtyDevice& printer = AddMember(0, "0483", "7540");
  ASSERT_EQ(ZqOpenDeviceAt("usb://0483:7540"), ZQ_STATUS_OK);
  EXPECT_EQ(ZqInitprint(), 0);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  // ZqInitprint takes no link argument, so its two bytes arriving here show that ZqOpenDeviceAt
  // set up the process's own link. They can still be read after the close, since the PtyDevice
  // keeps a slave descriptor open.
  EXPECT_EQ(printer.Receive(2, 2s), Bytes({0x1B, 0x40}));
}

TEST_F(UsbAddressTest, ADeviceNodeNamedDirectlyIsHeldExclusively) {
  PtyDevice node;
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(("usb:" + node.SlavePath()).c_str(), &link), ZQ_STATUS_OK);
  ZqLink* second = nullptr;
  EXPECT_EQ(ZqOpenLink(("usb:" + node.SlavePath()).c_str(), &second), ZQ_STATUS_LINK_FAILED)
      << "the node is locked by the first link";
  // The refused second opening must not disturb the first link, which still has to carry the
  // probe.
  EXPECT_EQ(ZqWriteLink(link, kProbe.data(), static_cast<int32_t>(kProbe.size())),
            static_cast<int32_t>(kProbe.size()));
  EXPECT_EQ(node.Receive(kProbe.size(), 2s), kProbe);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqOpenLink("usb:/dev/usb/pelcor-no-such-node", &second), ZQ_STATUS_LINK_FAILED);
}

}  // namespace
}  // namespace pelcor::test
