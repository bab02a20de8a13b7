// pelcor list: the USB printers and serial lines this machine has, and
// whether the current user may open each.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "link/usb_device_search.h"
#include "subcommand.h"

namespace pelcor_cli {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kName = "list";

void PrintHelp() {
  std::cout <<
      "Usage: pelcor list\n"
      "\n"
      "Lists the USB printer-class devices (node, vendor:product ids, maker and\n"
      "product strings) and the serial lines present, each with the address to\n"
      "give --to, and says whether you may open it; when not, why. USB printers\n"
      "need the udev rule described in README (\"USB printers without root\");\n"
      "serial lines usually need group dialout.\n";
}

// The first line of a small sysfs file, or empty.
std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string GroupOf(const std::string& node) {
  struct stat info {};
  if (::stat(node.c_str(), &info) != 0) return {};
  const struct group* entry = ::getgrgid(info.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(info.st_gid);
}

// "yes", or "no: " and the reason with what to do about it.
std::string Access(const std::string& node, const std::string& remedy) {
  if (::access(node.c_str(), R_OK | W_OK) == 0) return "yes";
  if (errno == ENOENT) return "no: " + node + " does not exist (driver not loaded?)";
  if (errno == EACCES || errno == EPERM) {
    return "no: no permission (" + node + " belongs to group " + GroupOf(node) + "; " + remedy + ")";
  }
  return std::string("no: ") + std::strerror(errno);
}

void ListUsbPrinters(const pelcor::UsbSearchRoots& roots) {
  const auto members = pelcor::ListUsbPrinterMembers(roots.sysfs);
  std::cout << "USB printers:\n";
  if (members.empty()) std::cout << "  none (is the printer plugged in and the usblp driver loaded?)\n";
  for (const pelcor::UsbPrinterMember& member : members) {
    const std::string node = roots.dev + "/usb/" + member.name;
    std::error_code error;
    const fs::path device = fs::canonical(roots.sysfs + "/class/usbmisc/" + member.name + "/device", error).parent_path();
    const auto ids = pelcor::ReadMemberIds(roots.sysfs, member);
    char idText[16] = "????:????";
    if (ids) std::snprintf(idText, sizeof idText, "%04x:%04x", ids->vendor, ids->product);
    std::string names = error ? "" : ReadLine(device / "manufacturer") + " " + ReadLine(device / "product");
    names.erase(0, names.find_first_not_of(' '));
    std::cout << "  usb:" << node << "  " << idText << "  " << (names.empty() ? "(no name)" : names)
              << "\n    may open: " << Access(node, "see README, \"USB printers without root\"") << "\n";
  }
}

// Serial lines that exist: USB adapters always, built-in ports only when
// the kernel found a UART behind them.
bool IsPresentSerialLine(const fs::path& classEntry) {
  const std::string name = classEntry.filename().string();
  if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) return true;
  if (name.rfind("ttyS", 0) != 0) return false;
  const std::string type = ReadLine(classEntry / "type");
  return !type.empty() && type != "0";
}

void ListSerialLines(const pelcor::UsbSearchRoots& roots) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(roots.sysfs + "/class/tty", error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    if (IsPresentSerialLine(entry->path())) names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::cout << "Serial lines:\n";
  if (names.empty()) std::cout << "  none\n";
  for (const std::string& name : names) {
    const std::string node = roots.dev + "/" + name;
    std::cout << "  serial:" << node << "\n    may open: "
              << Access(node, "sudo usermod -aG " + GroupOf(node) + " $USER, then log in again") << "\n";
  }
}

}  // namespace

int RunList(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  if (!args.empty()) return UsageError(kName, "unknown option '" + args.front() + "'");
  const pelcor::UsbSearchRoots roots = pelcor::UsbSearchRoots::FromEnvironment();
  ListUsbPrinters(roots);
  ListSerialLines(roots);
  return 0;
}

}  // namespace pelcor_cli
