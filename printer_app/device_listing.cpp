#include "device_listing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace pelcor::app {

namespace {

namespace fs = std::filesystem;

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// A USB printer is listed by its ids, so that its queue finds it again on
// whichever lpN node it gets after a replug; the second printer with the
// same ids is ?index=1, and so on. Without readable ids, by its node.
void AddUsbPrinters(const UsbSearchRoots& roots, std::vector<LocalDevice>& out) {
  std::vector<UsbIds> seen;
  for (const UsbPrinterMember& member : ListUsbPrinterMembers(roots.sysfs)) {
    const std::optional<UsbIds> ids = ReadMemberIds(roots.sysfs, member);
    std::string info = "USB printer " + member.name;
    if (!ids) {
      out.push_back({"usb:" + roots.dev + "/usb/" + member.name, info, ""});
      continue;
    }
    const auto sameIds = std::count_if(seen.begin(), seen.end(), [&](const UsbIds& other) {
      return other.vendor == ids->vendor && other.product == ids->product;
    });
    seen.push_back(*ids);
    std::string address = "usb://" + Hex4(ids->vendor) + ":" + Hex4(ids->product);
    // The slash before the query keeps it a valid URI for PAPPL.
    if (sameIds > 0) address += "/?index=" + std::to_string(sameIds);
    info += " (" + Hex4(ids->vendor) + ":" + Hex4(ids->product) + ")";
    const bool ours = ids->vendor == kPrinterVendorId && ids->product == kPrinterProductId;
    out.push_back({address, info, ours ? "MFG:pelcor;CMD:ESC/POS;" : ""});
  }
}

// Names of entries in a sysfs class folder that start with prefix, sorted
// by the number that follows (ttyS2 before ttyS10).
std::vector<std::string> ClassMembers(const fs::path& folder, std::string_view prefix) {
  std::vector<std::pair<long, std::string>> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (digits.size() > 6) continue;
    found.emplace_back(std::stol(digits), name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& entry : found) names.push_back(std::move(entry.second));
  return names;
}

// A built-in serial port exists as ttySN whatever the hardware; the kernel
// reports type 0 for those with no UART behind them.
bool HasUart(const fs::path& ttyFolder) {
  const std::string type = ReadFirstLine(ttyFolder / "type");
  return !type.empty() && type != "0";
}

void AddSerialLines(const UsbSearchRoots& roots, std::vector<LocalDevice>& out) {
  const fs::path ttyClass = fs::path(roots.sysfs) / "class" / "tty";
  for (const std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    for (const std::string& name : ClassMembers(ttyClass, prefix)) {
      if (prefix == "ttyS" && !HasUart(ttyClass / name)) continue;
      out.push_back({"serial:" + roots.dev + "/" + name, "Serial line " + name, ""});
    }
  }
}

void AddParallelPorts(const UsbSearchRoots& roots, std::vector<LocalDevice>& out) {
  const fs::path printerClass = fs::path(roots.sysfs) / "class" / "printer";
  for (const std::string& name : ClassMembers(printerClass, "lp")) {
    out.push_back({"parallel:" + roots.dev + "/" + name, "Parallel port " + name, ""});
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

std::string AddressForDeviceUri(const std::string& uri) {
  if (StartsWith(uri, "serial:") || StartsWith(uri, "parallel:")) return uri;
  for (const std::string_view scheme : {"usb:", "socket:", "file:"}) {
    const std::string prefixed = std::string(kUriPrefix) + std::string(scheme);
    if (StartsWith(uri, prefixed)) return uri.substr(kUriPrefix.size());
  }
  return "";
}

std::vector<LocalDevice> ListLocalDevices(const UsbSearchRoots& roots) {
  std::vector<LocalDevice> devices;
  AddUsbPrinters(roots, devices);
  AddSerialLines(roots, devices);
  AddParallelPorts(roots, devices);
  return devices;
}

}  // namespace pelcor::app
