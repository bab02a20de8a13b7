#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/device_files.h"  // OpenExclusive: how a found printer is opened

// Finds a USB receipt printer among the devices of the kernel's USB printer
// driver (usblp) and opens it. The driver lists its devices in sysfs as
// <sysfs>/class/usbmisc/lpN, whose `device` link leads to the USB interface;
// the USB device above that interface carries the vendor and product ids.
// The device node is <dev>/usb/lpN.
namespace pelcor {

inline constexpr std::uint16_t kPrinterVendorId = 0x0483;
inline constexpr std::uint16_t kPrinterProductId = 0x7540;
// Members examined per search, and the pause after each one not opened.
inline constexpr int kMaxSearchMembers = 10;
inline constexpr int kSearchPauseMs = 50;

// Where sysfs and the device nodes live: "/sys" and "/dev", or the folders
// named by PELCOR_SYSFS_ROOT and PELCOR_DEV_ROOT (tests build fake trees).
struct UsbSearchRoots {
  std::string sysfs;
  std::string dev;
  static UsbSearchRoots FromEnvironment();
};

// One lpN entry of the driver's class folder.
struct UsbPrinterMember {
  std::string name;     // "lp3"
  unsigned number = 0;  // 3
};

// The driver's members in the order of their numbers (lp2 before lp10).
// Entries whose names are not "lp" and digits are left out.
std::vector<UsbPrinterMember> ListUsbPrinterMembers(const std::string& sysfsRoot);

// The vendor and product ids of the USB device above member's interface;
// nullopt when they cannot be read (no link, no files, not hexadecimal).
struct UsbIds {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};
std::optional<UsbIds> ReadMemberIds(const std::string& sysfsRoot, const UsbPrinterMember& member);

struct OpenedUsbPrinter {
  int fd = -1;
  std::string nodePath;
};

// The search itself. Members are examined in order, at most
// kMaxSearchMembers of them. Every member with the printer's ids counts as
// a match; the match whose number equals the wanted index, and every later
// one, is tried in turn until one opens. Each member that is not opened is
// followed by a pause of kSearchPauseMs; the pause is a parameter so that
// tests can count it instead of sleeping.
class UsbDeviceSearch {
 public:
  using Pause = std::function<void()>;
  explicit UsbDeviceSearch(UsbSearchRoots roots, Pause pause = SleepSearchPause);

  // The deviceIndex-th device with `ids` (by default the port numbers' printer).
  // None found: errno ENODEV when no device with the ids is there, else
  // the error of the last one that did not open.
  std::optional<OpenedUsbPrinter> Open(int deviceIndex,
                                       UsbIds ids = {kPrinterVendorId, kPrinterProductId}) const;

  static void SleepSearchPause();

 private:
  bool HasIds(const UsbPrinterMember& member, UsbIds ids) const;

  UsbSearchRoots roots_;
  Pause pause_;
};

}  // namespace pelcor
