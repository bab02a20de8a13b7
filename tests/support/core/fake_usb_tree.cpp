/*
 * Builds a small sysfs and device tree on disk, so that a USB printer search can run without
 * hardware. The constructor makes the empty folders and sets the two root variables; AddMember and
 * LinkNode then fill them for each printer number, and PowerCycle moves a printer to a new number
 * through the same two calls.
 */
#include "support/core/fake_usb_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace pelcor::test {

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The text of an id file without its line feed.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  std::getline(in, text);
  // Text that ends without a line feed only sets eof and is accepted; a file that cannot be opened
  // fails without eof and throws.
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + file.string());
  return text;
}

}  // namespace

FakeUsbTree::FakeUsbTree() {
  std::string pattern = (fs::temp_directory_path() / "pelcor-usb-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(root_ + "/sys/class/usbmisc");
  fs::create_directories(root_ + "/sys/devices/usb1");
  fs::create_directories(root_ + "/dev/usb");
  sysfsVariable_.emplace("PELCOR_SYSFS_ROOT", root_ + "/sys");
  devVariable_.emplace("PELCOR_DEV_ROOT", root_ + "/dev");
}

FakeUsbTree::~FakeUsbTree() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void FakeUsbTree::AddMember(unsigned number, const std::string& vendor,
                            const std::string& product) {
  const std::string usbDevice = "1-" + std::to_string(number);
  const std::string usbInterface = usbDevice + ":1.0";
  const fs::path deviceFolder = fs::path(root_) / "sys/devices/usb1" / usbDevice;
  fs::create_directories(deviceFolder / usbInterface);
  WriteText(deviceFolder / "idVendor", vendor + "\n");
  WriteText(deviceFolder / "idProduct", product + "\n");
  const fs::path member = fs::path(root_) / "sys/class/usbmisc" / ("lp" + std::to_string(number));
  fs::create_directories(member);
  // A relative target is resolved from the link's own folder: from sys/class/usbmisc/lp3, three
  // steps up reach sys, and the rest leads to devices/usb1/1-3/1-3:1.0. The call throws if lp3
  // already has this link.
  fs::create_directory_symlink(fs::path("../../../devices/usb1") / usbDevice / usbInterface,
                               member / "device");
}

void FakeUsbTree::LinkNode(unsigned number, const std::string& target) {
  fs::create_symlink(target, NodePath(number));
}

void FakeUsbTree::PowerCycle(unsigned number, unsigned newNumber, const std::string& target) {
  const fs::path root(root_);
  const std::string usbDevice = "1-" + std::to_string(number);
  // The ids must be read before the folder that holds them goes. Removing everything old before
  // adding lets newNumber equal number.
  const std::string vendor = ReadText(root / "sys/devices/usb1" / usbDevice / "idVendor");
  const std::string product = ReadText(root / "sys/devices/usb1" / usbDevice / "idProduct");
  fs::remove_all(root / "sys/class/usbmisc" / ("lp" + std::to_string(number)));
  fs::remove_all(root / "sys/devices/usb1" / usbDevice);
  // Removes the link itself, not its target; a missing node is no error.
  fs::remove(NodePath(number));
  AddMember(newNumber, vendor, product);
  LinkNode(newNumber, target);
}

std::string FakeUsbTree::NodePath(unsigned number) const {
  return root_ + "/dev/usb/lp" + std::to_string(number);
}

}  // namespace pelcor::test
