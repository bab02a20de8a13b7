#pragma once

// The printers this machine could reach through pelcor's addresses, found
// without any network browsing by the library's discovery (ZqListDevices):
// USB printers of the kernel's printer driver, serial lines that exist,
// parallel ports.
#include <string>
#include <vector>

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

// Under sysfs and device roots; null roots are "/sys" and "/dev", or the
// folders PELCOR_SYSFS_ROOT and PELCOR_DEV_ROOT name.
std::vector<LocalDevice> ListLocalDevices(const char* sysfsRoot = nullptr, const char* devRoot = nullptr);

}  // namespace pelcor::app
