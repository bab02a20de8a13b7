// The library's device discovery (ZqListDevices and its accessors) over a
// fake sysfs tree: what each device is, its addresses and ids, and whether
// this user may open it, and why not. Access is judged by the kernel, so
// the listing runs in a child process that, when the test runs as root,
// takes the identity of an ordinary user first.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pelcor.h"
#include "support/core/fake_usb_tree.h"

namespace pelcor {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOrdinaryUser = 65534;  // nobody

std::string Text(const ZqDeviceList* list, int32_t i, int32_t field) {
  const char* text = ZqDeviceText(list, i, field);
  return text != nullptr ? text : "<null>";
}

// One line per device: kind, address, stable address, ids, maker, product,
// serial number, may open, why not; separated by '|'.
std::string Describe(const ZqDeviceList* list) {
  std::string out;
  for (int32_t i = 0; i < ZqDeviceCount(list); ++i) {
    out += std::to_string(ZqDeviceNumber(list, i, ZQ_DEVICE_KIND)) + "|" + Text(list, i, ZQ_DEVICE_ADDRESS) + "|" +
           Text(list, i, ZQ_DEVICE_STABLE_ADDRESS) + "|" + std::to_string(ZqDeviceNumber(list, i, ZQ_DEVICE_VENDOR_ID)) +
           ":" + std::to_string(ZqDeviceNumber(list, i, ZQ_DEVICE_PRODUCT_ID)) + "|" + Text(list, i, ZQ_DEVICE_MAKER) +
           "|" + Text(list, i, ZQ_DEVICE_PRODUCT) + "|" + Text(list, i, ZQ_DEVICE_SERIAL_NUMBER) + "|" +
           std::to_string(ZqDeviceNumber(list, i, ZQ_DEVICE_MAY_OPEN)) + "|" + Text(list, i, ZQ_DEVICE_WHY_NOT) + "\n";
  }
  return out;
}

// The listing as an ordinary user sees it, through a pipe from a child.
std::string ListAsOrdinaryUser(const std::string& sysfs, const std::string& dev) {
  int ends[2];
  if (::pipe(ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 && (::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)) ::_exit(2);
    ZqDeviceList* list = ZqListDevicesUnder(sysfs.c_str(), dev.c_str());
    const std::string text = list != nullptr ? Describe(list) : "no list";
    ZqFreeDeviceList(list);
    const ssize_t wrote = ::write(ends[1], text.data(), text.size());
    ::_exit(wrote == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + text;
  return text;
}

std::string GroupName(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  const struct group* entry = ::getgrgid(info.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(info.st_gid);
}

void MakeNode(const std::string& path, mode_t mode) {
  std::ofstream(path) << "";
  fs::permissions(path, static_cast<fs::perms>(mode));
}

TEST(DeviceDiscovery, ListsPrintersAndLinesWithWhetherTheyMayBeOpened) {
  test::FakeUsbTree tree;
  // The child, perhaps another user, must be able to walk the tree.
  fs::permissions(tree.Root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const std::string dev = tree.Root() + "/dev";
  tree.AddPrinter(0);
  const fs::path device0 = fs::path(tree.Root()) / "sys/devices/usb1/1-0";
  std::ofstream(device0 / "manufacturer") << "Pelcor\n";
  std::ofstream(device0 / "product") << "Receipt 80\n";
  std::ofstream(device0 / "serial") << "A1B2\n";
  MakeNode(tree.NodePath(0), 0666);
  tree.AddPrinter(1);                   // the same ids again
  MakeNode(tree.NodePath(1), 0);        // no one but root may open it
  tree.AddMember(2, "04b8", "0202");    // another maker's, with no node
  fs::create_directories(fs::path(tree.Root()) / "sys/class/tty/ttyUSB0");
  MakeNode(dev + "/ttyUSB0", 0666);
  fs::create_directories(fs::path(tree.Root()) / "sys/class/tty/ttyS0");  // no type: no UART
  fs::create_directories(fs::path(tree.Root()) / "sys/class/printer/lp0");

  const std::string listed = ListAsOrdinaryUser(tree.Root() + "/sys", dev);
  const std::string lp1Access = "0|no permission (" + dev + "/usb/lp1 belongs to group " +
                                GroupName(tree.NodePath(1)) + "; see README, \"USB printers without root\")";
  const std::string expected =
      "1|usb:" + dev + "/usb/lp0|usb://0483:7540|1155:30016|Pelcor|Receipt 80|A1B2|1|\n"
      "1|usb:" + dev + "/usb/lp1|usb://0483:7540/?index=1|1155:30016||||" + lp1Access + "\n"
      "1|usb:" + dev + "/usb/lp2|usb://04b8:0202|1208:514||||0|" + dev + "/usb/lp2 does not exist (driver not loaded?)\n"
      "2|serial:" + dev + "/ttyUSB0|serial:" + dev + "/ttyUSB0|-1:-1||||1|\n"
      "3|parallel:" + dev + "/lp0|parallel:" + dev + "/lp0|-1:-1||||0|" + dev + "/lp0 does not exist (driver not loaded?)\n";
  EXPECT_EQ(listed, expected);
}

TEST(DeviceDiscovery, ReadsTheRootsFromTheEnvironment) {
  test::FakeUsbTree tree;  // sets PELCOR_SYSFS_ROOT and PELCOR_DEV_ROOT
  tree.AddPrinter(4);
  ZqDeviceList* list = ZqListDevices();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ZqDeviceCount(list), 1);
  EXPECT_EQ(Text(list, 0, ZQ_DEVICE_ADDRESS), "usb:" + tree.NodePath(4));
  EXPECT_EQ(ZqDeviceNumber(list, 0, ZQ_DEVICE_OURS), 1);
  ZqFreeDeviceList(list);
}

TEST(DeviceDiscovery, RefusesBadIndicesFieldsAndLists) {
  test::FakeUsbTree tree;
  tree.AddPrinter(0);
  ZqDeviceList* list = ZqListDevices();
  ASSERT_NE(list, nullptr);
  for (const int32_t index : {-1, 1}) {
    EXPECT_EQ(ZqDeviceText(list, index, ZQ_DEVICE_ADDRESS), nullptr) << index;
    EXPECT_EQ(ZqDeviceNumber(list, index, ZQ_DEVICE_KIND), ZQ_STATUS_INVALID_ARGUMENT) << index;
  }
  EXPECT_EQ(ZqDeviceText(list, 0, 99), nullptr);
  EXPECT_EQ(ZqDeviceNumber(list, 0, 99), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqDeviceCount(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqDeviceText(nullptr, 0, ZQ_DEVICE_ADDRESS), nullptr);
  ZqFreeDeviceList(list);
  ZqFreeDeviceList(nullptr);
}

}  // namespace
}  // namespace pelcor
