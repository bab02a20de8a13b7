#pragma once

// The printers this machine could reach through pelcor's addresses, found
// without any network browsing: USB printers of the kernel's printer driver
// (through sysfs), serial lines that exist, parallel ports.
#include <string>
#include <vector>

#include "link/usb_device_search.h"

namespace pelcor::app {

struct LocalDevice {
  std::string address;  // a pelcor address, e.g. "usb:/dev/usb/lp0"
  std::string info;     // what the listing shows next to it
  std::string deviceId; // IEEE 1284 device ID when known, else empty
};

// Device URIs of the server and pelcor addresses: serial: and parallel:
// are the same in both; the addresses whose schemes PAPPL already uses for
// its own devices (usb, socket, file) carry the prefix "pelcor-" as URIs.
std::string DeviceUriForAddress(const std::string& address);
// The pelcor address behind a device URI; empty when it is none of ours.
std::string AddressForDeviceUri(const std::string& uri);
inline constexpr const char* kSharedSchemes[] = {"serial", "parallel"};
inline constexpr const char* kPrefixedSchemes[] = {"pelcor-usb", "pelcor-socket", "pelcor-file"};

// roots.sysfs and roots.dev are "/sys" and "/dev" outside the tests.
std::vector<LocalDevice> ListLocalDevices(const UsbSearchRoots& roots);

}  // namespace pelcor::app
