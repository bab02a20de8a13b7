#pragma once

#include <optional>
#include <string>

#include "link/usb_device_search.h"
#include "support/scoped_env.h"

namespace pelcor::test {

// A sysfs tree and a device folder in a fresh temporary folder, laid out as
// the kernel's USB printer driver lays them out:
//   sys/devices/usb1/1-N/{idVendor,idProduct}   the USB device
//   sys/devices/usb1/1-N/1-N:1.0/               its printer interface
//   sys/class/usbmisc/lpN/device -> ../../../devices/usb1/1-N/1-N:1.0
//   dev/usb/lpN                                 the device node (a link here)
// PELCOR_SYSFS_ROOT and PELCOR_DEV_ROOT point at it while the object lives.
class FakeUsbTree {
 public:
  FakeUsbTree();
  ~FakeUsbTree();
  FakeUsbTree(const FakeUsbTree&) = delete;
  FakeUsbTree& operator=(const FakeUsbTree&) = delete;

  // Member lpN whose USB device has these ids, written as sysfs writes
  // them (the text and a line feed).
  void AddMember(unsigned number, const std::string& vendor, const std::string& product);
  void AddPrinter(unsigned number) { AddMember(number, "0483", "7540"); }
  // Makes the device node of lpN a symbolic link to `target`.
  void LinkNode(unsigned number, const std::string& target);
  // A power cycle: the printer of lpN goes away (its member, its USB
  // device and its node) and comes back with the same ids as lp<newNumber>,
  // its node a link to `target`, as the kernel may number it anew.
  void PowerCycle(unsigned number, unsigned newNumber, const std::string& target);
  std::string NodePath(unsigned number) const;

  const std::string& Root() const { return root_; }
  UsbSearchRoots Roots() const { return {root_ + "/sys", root_ + "/dev"}; }

 private:
  std::string root_;
  std::optional<ScopedEnv> sysfsVariable_;
  std::optional<ScopedEnv> devVariable_;
};

}  // namespace pelcor::test
