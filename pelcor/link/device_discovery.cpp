#include "link/device_discovery.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

namespace pelcor {

namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs file, or empty.
std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string Hex4(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

std::string GroupOf(const std::string& node) {
  struct stat info {};
  if (::stat(node.c_str(), &info) != 0) return {};
  const struct group* entry = ::getgrgid(info.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(info.st_gid);
}

// Whether this user may read and write the node; if not, why, with what
// to do about it (remedy) when the reason is permission.
template <class Remedy>
void CheckAccess(FoundDevice& device, Remedy remedy) {
  if (::access(device.node.c_str(), R_OK | W_OK) == 0) {
    device.mayOpen = true;
    return;
  }
  const int error = errno;
  if (error == ENOENT) {
    device.whyNot = device.node + " does not exist (driver not loaded?)";
  } else if (error == EACCES || error == EPERM) {
    const std::string group = GroupOf(device.node);
    device.whyNot = "no permission (" + device.node + " belongs to group " + group + "; " + remedy(group) + ")";
  } else {
    device.whyNot = std::strerror(error);
  }
}

std::string UsbRemedy(const std::string&) { return "see README, \"USB printers without root\""; }
std::string GroupRemedy(const std::string& group) {
  return "sudo usermod -aG " + group + " $USER, then log in again";
}

// A USB printer's stable address names its ids, so that a queue finds it
// again on whichever lpN it gets after a replug; the second printer with
// the same ids is ?index=1, and so on. The slash before the query keeps the
// address a valid URI. Without readable ids, the node's address.
void AddUsbPrinters(const UsbSearchRoots& roots, std::vector<FoundDevice>& out) {
  std::vector<UsbIds> seen;
  for (const UsbPrinterMember& member : ListUsbPrinterMembers(roots.sysfs)) {
    FoundDevice device;
    device.kind = DeviceKind::kUsb;
    device.name = member.name;
    device.node = roots.dev + "/usb/" + member.name;
    device.address = "usb:" + device.node;
    device.stableAddress = device.address;
    std::error_code error;
    const fs::path interface = fs::canonical(roots.sysfs + "/class/usbmisc/" + member.name + "/device", error);
    if (!error) {
      const fs::path usbDevice = interface.parent_path();
      device.maker = ReadFirstLine(usbDevice / "manufacturer");
      device.product = ReadFirstLine(usbDevice / "product");
      device.serialNumber = ReadFirstLine(usbDevice / "serial");
    }
    if (const std::optional<UsbIds> ids = ReadMemberIds(roots.sysfs, member)) {
      device.vendorId = ids->vendor;
      device.productId = ids->product;
      const auto sameIds = std::count_if(seen.begin(), seen.end(), [&](const UsbIds& other) {
        return other.vendor == ids->vendor && other.product == ids->product;
      });
      seen.push_back(*ids);
      device.stableAddress = "usb://" + Hex4(ids->vendor) + ":" + Hex4(ids->product);
      if (sameIds > 0) device.stableAddress += "/?index=" + std::to_string(sameIds);
    }
    CheckAccess(device, UsbRemedy);
    out.push_back(std::move(device));
  }
}

// Names of entries in a sysfs class folder that are prefix and decimal
// digits, sorted by the number (ttyS2 before ttyS10).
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

FoundDevice NodeDevice(DeviceKind kind, const std::string& scheme, const UsbSearchRoots& roots,
                       const std::string& name) {
  FoundDevice device;
  device.kind = kind;
  device.name = name;
  device.node = roots.dev + "/" + name;
  device.address = scheme + ":" + device.node;
  device.stableAddress = device.address;
  CheckAccess(device, GroupRemedy);
  return device;
}

void AddSerialLines(const UsbSearchRoots& roots, std::vector<FoundDevice>& out) {
  const fs::path ttyClass = fs::path(roots.sysfs) / "class" / "tty";
  for (const std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    for (const std::string& name : ClassMembers(ttyClass, prefix)) {
      if (prefix == "ttyS" && !HasUart(ttyClass / name)) continue;
      out.push_back(NodeDevice(DeviceKind::kSerial, "serial", roots, name));
    }
  }
}

void AddParallelPorts(const UsbSearchRoots& roots, std::vector<FoundDevice>& out) {
  const fs::path printerClass = fs::path(roots.sysfs) / "class" / "printer";
  for (const std::string& name : ClassMembers(printerClass, "lp")) {
    out.push_back(NodeDevice(DeviceKind::kParallel, "parallel", roots, name));
  }
}

}  // namespace

std::vector<FoundDevice> DiscoverDevices(const UsbSearchRoots& roots) {
  std::vector<FoundDevice> devices;
  AddUsbPrinters(roots, devices);
  AddSerialLines(roots, devices);
  AddParallelPorts(roots, devices);
  return devices;
}

}  // namespace pelcor
