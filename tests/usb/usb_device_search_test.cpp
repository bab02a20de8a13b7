// The search for a USB printer in a fake sysfs tree: order, id matching,
// counting of matches, the member limit and the pauses. The pause is
// counted instead of slept, so these cases run at full speed.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/core/fake_usb_tree.h"
#include "link/usb_device_search.h"
#include "support/pty_device.h"

namespace pelcor::test {
namespace {

std::vector<std::string> Names(const std::vector<UsbPrinterMember>& members) {
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.name);
  return names;
}

TEST(UsbPrinterMembers, AreListedInTheOrderOfTheirNumbers) {
  FakeUsbTree tree;
  for (unsigned n : {10u, 2u, 1u, 33u, 0u}) tree.AddPrinter(n);
  // Entries that are not the driver's devices are left out.
  for (const char* other : {"lp", "lpx", "lp3a", "hiddev0", "xlp4"}) {
    std::filesystem::create_directory(tree.Root() + "/sys/class/usbmisc/" + other);
  }
  EXPECT_EQ(Names(ListUsbPrinterMembers(tree.Roots().sysfs)),
            (std::vector<std::string>{"lp0", "lp1", "lp2", "lp10", "lp33"}));
}

TEST(UsbPrinterMembers, NoneWithoutTheDriversClassFolder) {
  FakeUsbTree tree;
  std::filesystem::remove_all(tree.Root() + "/sys/class/usbmisc");
  EXPECT_TRUE(ListUsbPrinterMembers(tree.Roots().sysfs).empty());
}

TEST(UsbPrinterMembers, IdsAreReadFromTheUsbDeviceAboveTheInterfaceInEitherCase) {
  struct Case {
    std::string vendorText;
    std::string productText;
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> product;
  };
  const std::vector<Case> cases = {
      {"0483", "7540", 0x0483, 0x7540},
      {"04b8", "0e1f", 0x04B8, 0x0E1F},
      {"04B8", "0E1F", 0x04B8, 0x0E1F},
      {"04b", "7540", std::nullopt, std::nullopt},   // too short
      {"0483", "75400", std::nullopt, std::nullopt}, // too long
      {"04g3", "7540", std::nullopt, std::nullopt},  // not hexadecimal
      {"", "7540", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendorText + ":" + c.productText);
    FakeUsbTree tree;
    tree.AddMember(0, c.vendorText, c.productText);
    const auto ids = ReadMemberIds(tree.Roots().sysfs, {"lp0", 0});
    ASSERT_EQ(ids.has_value(), c.vendor.has_value());
    if (ids) {
      EXPECT_EQ(ids->vendor, *c.vendor);
      EXPECT_EQ(ids->product, *c.product);
    }
  }
}

TEST(UsbPrinterMembers, MemberWithoutDeviceLinkHasNoIds) {
  FakeUsbTree tree;
  std::filesystem::create_directory(tree.Root() + "/sys/class/usbmisc/lp0");
  EXPECT_FALSE(ReadMemberIds(tree.Roots().sysfs, {"lp0", 0}).has_value());
}

// Builds a tree from a row of members and runs one search, counting pauses.
class UsbSearchTest : public ::testing::Test {
 protected:
  enum class Kind { kPrinter, kOtherIds, kDanglingNode, kLockedNode };

  // Member lpN for each entry of `kinds`, numbered by `numbers` (or 0, 1, ...).
  void Build(const std::vector<Kind>& kinds, std::vector<unsigned> numbers = {}) {
    if (numbers.empty()) {
      for (unsigned i = 0; i < kinds.size(); ++i) numbers.push_back(i);
    }
    for (size_t i = 0; i < kinds.size(); ++i) {
      const unsigned n = numbers[i];
      if (kinds[i] == Kind::kOtherIds) {
        tree_.AddMember(n, "04b8", "0202");
      } else {
        tree_.AddPrinter(n);
      }
      if (kinds[i] == Kind::kDanglingNode) {
        tree_.LinkNode(n, tree_.Root() + "/nothing-here");
        continue;
      }
      ptys_.push_back(std::make_unique<PtyDevice>());
      tree_.LinkNode(n, ptys_.back()->SlavePath());
      if (kinds[i] == Kind::kLockedNode) HoldLock(tree_.NodePath(n));
    }
  }

  // Another user of the library holds the device.
  void HoldLock(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    lockHolders_.push_back(fd);
  }

  // Opens with the given index; returns the node opened ("" for none).
  std::string Search(int index) {
    pauses_ = 0;
    const UsbDeviceSearch search(tree_.Roots(), [this] { ++pauses_; });
    const auto opened = search.Open(index);
    if (!opened) return "";
    EXPECT_GE(opened->fd, 0);
    ::close(opened->fd);
    return opened->nodePath;
  }

  void TearDown() override {
    for (int fd : lockHolders_) ::close(fd);
  }

  FakeUsbTree tree_;
  std::vector<std::unique_ptr<PtyDevice>> ptys_;
  std::vector<int> lockHolders_;
  int pauses_ = 0;
};

TEST_F(UsbSearchTest, MatchesAreCountedInOrderAndEveryMemberNotOpenedCostsAPause) {
  using K = Kind;
  Build({K::kOtherIds, K::kPrinter, K::kOtherIds, K::kPrinter});
  struct Case {
    int index;
    std::string opened;  // "" for none
    int pauses;
  };
  for (const Case& c : {Case{0, tree_.NodePath(1), 1}, Case{1, tree_.NodePath(3), 3},
                        Case{2, "", 4}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Search(c.index), c.opened);
    EXPECT_EQ(pauses_, c.pauses);
  }
}

TEST_F(UsbSearchTest, NumberTwoIsExaminedBeforeNumberTen) {
  Build({Kind::kPrinter, Kind::kPrinter}, {10, 2});
  EXPECT_EQ(Search(0), tree_.NodePath(2));
  EXPECT_EQ(Search(1), tree_.NodePath(10));
}

TEST_F(UsbSearchTest, OnlyTenMembersAreExamined) {
  Build(std::vector<Kind>(11, Kind::kPrinter));
  EXPECT_EQ(Search(9), tree_.NodePath(9));
  EXPECT_EQ(pauses_, 9);
  EXPECT_EQ(Search(10), "");
  EXPECT_EQ(pauses_, 10);
}

TEST_F(UsbSearchTest, ANodeThatDoesNotOpenHandsItsPlaceToTheNextMatch) {
  Build({Kind::kDanglingNode, Kind::kLockedNode, Kind::kOtherIds, Kind::kPrinter});
  EXPECT_EQ(Search(0), tree_.NodePath(3));
  EXPECT_EQ(pauses_, 3);
  // Index 1 starts at the locked node, which hands on to lp3 as well;
  // index 3 lies past the last match.
  EXPECT_EQ(Search(1), tree_.NodePath(3));
  EXPECT_EQ(Search(3), "");
}

TEST_F(UsbSearchTest, NoMembersMeansNoPauses) {
  EXPECT_EQ(Search(0), "");
  EXPECT_EQ(pauses_, 0);
}

TEST_F(UsbSearchTest, AnOpenedDeviceIsLockedAgainstASecondUser) {
  Build({Kind::kPrinter});
  const UsbDeviceSearch search(tree_.Roots(), [] {});
  const auto first = search.Open(0);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(search.Open(0).has_value());
  EXPECT_EQ(OpenExclusive(tree_.NodePath(0)), -1);
  ::close(first->fd);
  const int again = OpenExclusive(tree_.NodePath(0));
  EXPECT_GE(again, 0);
  ::close(again);
}

TEST_F(UsbSearchTest, PathsTooLongForTheSystemMatchNothing) {
  Build({Kind::kPrinter});
  const std::string huge(5000, 'x');
  int pauses = 0;
  const auto count = [&pauses] { ++pauses; };
  // A sysfs root that cannot be a path lists no members at all.
  EXPECT_FALSE(UsbDeviceSearch({"/" + huge, tree_.Roots().dev}, count).Open(0).has_value());
  EXPECT_EQ(pauses, 0);
  // A device root that cannot be a path: the match is found but cannot open.
  EXPECT_FALSE(UsbDeviceSearch({tree_.Roots().sysfs, "/" + huge}, count).Open(0).has_value());
  EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace pelcor::test
