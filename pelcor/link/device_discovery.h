#pragma once

// The printers and lines this machine has, found without opening any of
// them: USB printers of the kernel's printer driver (sysfs class usbmisc),
// serial lines that exist (class tty) and parallel ports (class printer).
// Each comes with the addresses ZqOpenLink takes and whether the current
// user may open its node, and if not, why and what to do about it.
#include <cstdint>
#include <string>
#include <vector>

#include "link/usb_device_search.h"

namespace pelcor {

enum class DeviceKind { kUsb = 1, kSerial = 2, kParallel = 3 };

struct FoundDevice {
  DeviceKind kind = DeviceKind::kUsb;
  std::string name;           // "lp0", "ttyS2"
  std::string node;           // "/dev/usb/lp0"
  std::string address;        // the node's address: "usb:/dev/usb/lp0"
  // An address that survives a replug: a USB printer by its ids
  // ("usb://0483:7540", the second with the same ids "usb://0483:7540/?index=1");
  // the same as address for everything else.
  std::string stableAddress;
  int vendorId = -1;          // -1 when not known
  int productId = -1;
  std::string maker;          // from the USB device; empty when not known
  std::string product;
  std::string serialNumber;
  bool mayOpen = false;
  std::string whyNot;         // empty when mayOpen
};

// In listing order: USB printers by member number, then serial lines
// (ttyS, ttyUSB, ttyACM, each by number), then parallel ports.
std::vector<FoundDevice> DiscoverDevices(const UsbSearchRoots& roots);

}  // namespace pelcor
