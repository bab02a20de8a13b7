// The local printers the device listing finds in a fake sysfs tree, and
// the mapping between device URIs and pelcor addresses.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "device_listing.h"
#include "support/core/fake_usb_tree.h"

namespace pelcor::app {
namespace {

namespace fs = std::filesystem;

// A null `type` leaves the folder without a "type" file. The listing is expected to take ttyUSB0
// and to pass over tty1, both made that way, so the missing file alone must not decide.
void AddTty(const test::FakeUsbTree& tree, const std::string& name, const char* type) {
  const fs::path folder = fs::path(tree.Root()) / "sys" / "class" / "tty" / name;
  fs::create_directories(folder);
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // listing reads it.
  if (type != nullptr) std::ofstream(folder / "type") << type << "\n";
}

// Keeps the order of the devices, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> Addresses(const std::vector<LocalDevice>& devices) {
  std::vector<std::string> addresses;
  for (const LocalDevice& d : devices) addresses.push_back(d.address);
  return addresses;
}

TEST(DeviceListing, FindsUsbPrintersSerialLinesAndParallelPorts) {
  test::FakeUsbTree tree;
  tree.AddPrinter(1);
  tree.AddMember(0, "04b8", "0202");  // another maker's printer
  tree.AddPrinter(3);                 // a second printer with pelcor's ids
  AddTty(tree, "ttyS0", "0");         // a port with no UART behind it
  AddTty(tree, "ttyS10", "4");
  // Made after ttyS10 but expected before it: the listing orders lines by number, where a plain
  // string comparison would put "ttyS10" ahead of "ttyS2".
  AddTty(tree, "ttyS2", "4");
  AddTty(tree, "ttyUSB0", nullptr);
  AddTty(tree, "tty1", nullptr);      // a console, not a serial line
  fs::create_directories(fs::path(tree.Root()) / "sys" / "class" / "printer" / "lp0");
  const std::string dev = tree.Root() + "/dev";

  const auto roots = tree.Roots();
  const std::vector<LocalDevice> devices = ListLocalDevices(roots.sysfs.c_str(), roots.dev.c_str());
  // The whole list is compared, so a ttyS0 or tty1 that slipped in would fail here too. Of two
  // printers with the same ids the first keeps the plain address and the second is told apart by
  // "?index=1".
  EXPECT_EQ(Addresses(devices),
            (std::vector<std::string>{"usb://04b8:0202", "usb://0483:7540", "usb://0483:7540/?index=1",
                                      "serial:" + dev + "/ttyS2",
                                      "serial:" + dev + "/ttyS10", "serial:" + dev + "/ttyUSB0",
                                      "parallel:" + dev + "/lp0"}));
  // Only the printer with pelcor's ids says it speaks ESC/POS.
  EXPECT_EQ(devices[0].deviceId, "");
  EXPECT_NE(devices[1].deviceId.find("CMD:ESC/POS"), std::string::npos);
  EXPECT_NE(devices[1].info.find("0483:7540"), std::string::npos);
}

TEST(DeviceListing, NothingFoundInAnEmptyTree) {
  test::FakeUsbTree tree;
  const auto roots = tree.Roots();
  EXPECT_TRUE(ListLocalDevices(roots.sysfs.c_str(), roots.dev.c_str()).empty());
}

TEST(DeviceUris, MapToAndFromPelcorAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"serial:/dev/ttyS0?baud=9600", "serial:/dev/ttyS0?baud=9600"},
      {"parallel:/dev/lp0", "parallel:/dev/lp0"},
      {"pelcor-usb://0483:7540?index=1", "usb://0483:7540?index=1"},
      {"pelcor-usb:/dev/usb/lp0", "usb:/dev/usb/lp0"},
      {"pelcor-socket://10.0.0.5:9100", "socket://10.0.0.5:9100"},
      {"pelcor-file:/tmp/out.bin", "file:/tmp/out.bin"},
  };
  // Each pair is checked both ways, so no part of a URI may get lost. Serial and parallel
  // addresses pass unchanged; the other kinds gain or lose the "pelcor-" prefix, with the query
  // kept.
  for (const auto& [uri, address] : cases) {
    EXPECT_EQ(AddressForDeviceUri(uri), address) << uri;
    EXPECT_EQ(DeviceUriForAddress(address), uri) << address;
  }
  for (const char* foreign : {"usb://EPSON/TM?serial=1", "file:///tmp/x", "socket://host", "pelcor-lpt:/dev/x", ""}) {
    EXPECT_EQ(AddressForDeviceUri(foreign), "") << foreign;
  }
}

}  // namespace
}  // namespace pelcor::app
