// The "devices" sub-command. PAPPL's own listing browses the network for
// printers too, and that browser aborts the program on a machine without
// a running avahi-daemon; this listing stays on the machine: pelcor's
// local addresses, then PAPPL's local schemes (USB through libusb).
#include <cstdio>
#include <string>

#include "app.h"
#include "device_listing.h"

namespace pelcor::app {

namespace {

bool PrintDevice(const char* info, const char* uri, const char*, void*) {
  std::printf("%s\n    %s\n", uri, info);
  return false;  // keep listing
}

void PrintError(const char* message, void*) { std::fprintf(stderr, "%s: %s\n", kProgramName, message); }

}  // namespace

int ShowDevices() {
  for (const LocalDevice& found : ListLocalDevices()) {
    const std::string uri = DeviceUriForAddress(found.address);
    PrintDevice(found.info.c_str(), uri.c_str(), nullptr, nullptr);
  }
  papplDeviceList(PAPPL_DEVTYPE_USB, PrintDevice, nullptr, PrintError, nullptr);
  std::fflush(stdout);
  return 0;
}

}  // namespace pelcor::app
