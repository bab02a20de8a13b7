/*
 * Turns the library's device list into LocalDevice records and converts between pelcor addresses
 * and device URIs. ListLocalDevices fetches one list and has Describe copy each entry's texts into
 * strings of its own. The two URI functions keep no state and undo each other for the serial,
 * parallel, usb, socket and file schemes.
 */
#include "device_listing.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "pelcor.h"

namespace pelcor::app {

namespace {

using DeviceList = std::unique_ptr<ZqDeviceList, decltype(&ZqFreeDeviceList)>;

// A null text becomes an empty string, since a std::string must not be built from a null pointer.
std::string Text(const ZqDeviceList* list, int32_t index, int32_t field) {
  const char* text = ZqDeviceText(list, index, field);
  return text != nullptr ? text : "";
}

// Pads with zeros to four lower-case digits: 0x4b8 gives "04b8".
std::string Hex4(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

// A USB printer is listed by its stable address (its ids), so that its
// queue finds it again on whichever lpN node it gets after a replug.
LocalDevice Describe(const ZqDeviceList* list, int32_t i) {
  const std::string name = Text(list, i, ZQ_DEVICE_NAME);
  switch (ZqDeviceNumber(list, i, ZQ_DEVICE_KIND)) {
    case ZQ_DEVICE_USB: {
      std::string info = "USB printer " + name;
      const int32_t vendor = ZqDeviceNumber(list, i, ZQ_DEVICE_VENDOR_ID);
      const int32_t product = ZqDeviceNumber(list, i, ZQ_DEVICE_PRODUCT_ID);
      // A negative id counts as absent, and the pair is shown only when both are there; 0 still
      // counts as an id.
      if (vendor >= 0 && product >= 0) info += " (" + Hex4(vendor) + ":" + Hex4(product) + ")";
      const bool ours = ZqDeviceNumber(list, i, ZQ_DEVICE_OURS) == 1;
      return {Text(list, i, ZQ_DEVICE_STABLE_ADDRESS), info, ours ? "MFG:pelcor;CMD:ESC/POS;" : ""};
    }
    case ZQ_DEVICE_SERIAL: return {Text(list, i, ZQ_DEVICE_ADDRESS), "Serial line " + name, ""};
    // Any kind other than USB and serial ends up here and is labelled a parallel port.
    default: return {Text(list, i, ZQ_DEVICE_ADDRESS), "Parallel port " + name, ""};
  }
}

}  // namespace

namespace {

constexpr std::string_view kUriPrefix = "pelcor-";

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string DeviceUriForAddress(const std::string& address) {
  if (StartsWith(address, "serial:") || StartsWith(address, "parallel:")) return address;
  return std::string(kUriPrefix) + address;
}

// Cuts only "pelcor-", so "pelcor-usb:/dev/usb/lp0" gives "usb:/dev/usb/lp0"; a bare "usb:" URI
// gives an empty string.
std::string AddressForDeviceUri(const std::string& uri) {
  if (StartsWith(uri, "serial:") || StartsWith(uri, "parallel:")) return uri;
  for (const std::string_view scheme : {"usb:", "socket:", "file:"}) {
    const std::string prefixed = std::string(kUriPrefix) + std::string(scheme);
    if (StartsWith(uri, prefixed)) return uri.substr(kUriPrefix.size());
  }
  return "";
}

std::vector<LocalDevice> ListLocalDevices(const char* sysfsRoot, const char* devRoot) {
  std::vector<LocalDevice> devices;
  // Frees the list on every return; the records stay valid because they hold copies.
  const DeviceList list(ZqListDevicesUnder(sysfsRoot, devRoot), ZqFreeDeviceList);
  if (!list) return devices;
  for (int32_t i = 0; i < ZqDeviceCount(list.get()); ++i) devices.push_back(Describe(list.get(), i));
  return devices;
}

}  // namespace pelcor::app
