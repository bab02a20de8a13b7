/*
 * Turns a printer index and a pair of USB ids into an open file descriptor by walking sysfs. The
 * class folder is listed and sorted by number first. Each member's `device` link is then resolved
 * to the USB device above it, whose id files are compared with the wanted ids, and only a match
 * leads to opening a node under the dev root. Unreadable or malformed entries count as absent, so
 * one bad entry does not end the search. Nothing is kept between searches; a failed one reports
 * its reason through errno.
 */
#include "link/usb_device_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "link/device_files.h"

namespace pelcor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultSysfsRoot = "/sys";
constexpr const char* kDefaultDevRoot = "/dev";

// A path longer than the system accepts cannot name a device: treat it as
// absent instead of handing it to the kernel.
bool FitsPathLimit(const std::string& path) { return path.size() < PATH_MAX; }

// "lp" followed by decimal digits, as the driver names its devices.
std::optional<unsigned> MemberNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "lp";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) {
    return std::nullopt;
  }
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  // A number too large for unsigned, such as lp4294967296 where unsigned has 32 bits, gives an
  // error here, so the entry is left out and not wrapped to a small number.
  if (error != std::errc{} || end != last) return std::nullopt;
  return number;
}

// sysfs writes an id as four hexadecimal digits and a line feed; the letters
// may come in either case.
std::optional<std::uint16_t> ReadHexId(const fs::path& file) {
  const std::string path = file.string();
  if (!FitsPathLimit(path)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char text[16] = {};
  ssize_t got;
  do {
    got = ::read(fd, text, sizeof text);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  std::string_view digits(text, static_cast<size_t>(got));
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) digits.remove_suffix(1);
  // Exactly four digits must remain: "0483" and a line feed give 0x0483, while "483" or "0x0483"
  // is refused.
  if (digits.size() != 4) return std::nullopt;
  std::uint16_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

}  // namespace

UsbSearchRoots UsbSearchRoots::FromEnvironment() {
  return {EnvironmentOr("PELCOR_SYSFS_ROOT", kDefaultSysfsRoot),
          EnvironmentOr("PELCOR_DEV_ROOT", kDefaultDevRoot)};
}

std::vector<UsbPrinterMember> ListUsbPrinterMembers(const std::string& sysfsRoot) {
  std::vector<UsbPrinterMember> members;
  const std::string classFolder = sysfsRoot + "/class/usbmisc";
  if (!FitsPathLimit(classFolder)) return members;
  std::error_code error;
  // A missing or unreadable folder sets `error`, so the loop does not run and the list is empty.
  fs::directory_iterator entry(classFolder, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (const auto number = MemberNumber(name)) members.push_back({std::move(name), *number});
  }
  // A directory is read in no fixed order, and the index given to Open counts along this one.
  // Names break ties, since lp1 and lp01 both have the number 1.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
    return a.number != b.number ? a.number < b.number : a.name < b.name;
  });
  return members;
}

std::optional<UsbIds> ReadMemberIds(const std::string& sysfsRoot, const UsbPrinterMember& member) {
  const std::string interfaceLink = sysfsRoot + "/class/usbmisc/" + member.name + "/device";
  if (!FitsPathLimit(interfaceLink)) return std::nullopt;
  std::error_code error;
  // The link must be resolved before going up: the parent of the unresolved path would be the lpN
  // folder, not the USB device.
  const fs::path usbInterface = fs::canonical(interfaceLink, error);
  if (error) return std::nullopt;
  const fs::path usbDevice = usbInterface.parent_path();
  const auto vendor = ReadHexId(usbDevice / "idVendor");
  const auto product = ReadHexId(usbDevice / "idProduct");
  if (!vendor || !product) return std::nullopt;
  return UsbIds{*vendor, *product};
}

UsbDeviceSearch::UsbDeviceSearch(UsbSearchRoots roots, Pause pause)
    : roots_(std::move(roots)), pause_(std::move(pause)) {}

void UsbDeviceSearch::SleepSearchPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(kSearchPauseMs));
}

bool UsbDeviceSearch::HasIds(const UsbPrinterMember& member, UsbIds ids) const {
  const auto found = ReadMemberIds(roots_.sysfs, member);
  return found && found->vendor == ids.vendor && found->product == ids.product;
}

std::optional<OpenedUsbPrinter> UsbDeviceSearch::Open(int deviceIndex, UsbIds ids) const {
  const std::vector<UsbPrinterMember> members = ListUsbPrinterMembers(roots_.sysfs);
  const size_t examined = std::min(members.size(), static_cast<size_t>(kMaxSearchMembers));
  int matches = 0;
  int openError = ENODEV;  // no printer with the ids is there
  for (size_t i = 0; i < examined; ++i) {
    const UsbPrinterMember& member = members[i];
    if (HasIds(member, ids)) {
      // A match at or past the wanted index is tried; one that refuses to
      // open hands its place to the next match.
      const bool wanted = matches >= deviceIndex;
      // Counts matches that fail to open too. With index 1 and three matches, the first is passed
      // over (0 < 1), the second is tried, and if it refuses, the third is tried (2 >= 1).
      ++matches;
      if (wanted) {
        std::string node = roots_.dev + "/usb/" + member.name;
        const int fd = OpenExclusive(node);
        // The descriptor passes to the caller, who must close it.
        if (fd >= 0) return OpenedUsbPrinter{fd, std::move(node)};
        // Saved at once, because the pause and the next member's file reads may change errno.
        openError = errno;
      }
    }
    // Runs after members with other ids too, so ten members without a match cost 500 ms with the
    // default pause. An empty function is skipped, as calling it would throw.
    if (pause_) pause_();
  }
  errno = openError;
  return std::nullopt;
}

}  // namespace pelcor
