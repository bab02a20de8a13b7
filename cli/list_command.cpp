// pelcor list: the USB printers and serial lines this machine has, and
// whether the current user may open each.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pelcor.h"
#include "subcommand.h"

namespace pelcor_cli {

namespace {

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

using DeviceList = std::unique_ptr<ZqDeviceList, decltype(&ZqFreeDeviceList)>;

// Copies the text, so the result stays valid after the list is freed. A null answer becomes an
// empty string because a std::string can't be built from a null pointer.
std::string Text(const ZqDeviceList* list, int32_t index, int32_t field) {
  const char* text = ZqDeviceText(list, index, field);
  return text != nullptr ? text : "";
}

// "yes", or "no: " and the reason with what to do about it.
std::string Access(const ZqDeviceList* list, int32_t index) {
  // Compared with 1 rather than tested for nonzero, so any other answer, a negative one included,
  // reads as "no".
  if (ZqDeviceNumber(list, index, ZQ_DEVICE_MAY_OPEN) == 1) return "yes";
  return "no: " + Text(list, index, ZQ_DEVICE_WHY_NOT);
}

// The numbers returned are positions in the whole list, not within the kind, so they can go
// straight back into the ZqDevice calls. They come in ascending order.
std::vector<int32_t> OfKind(const ZqDeviceList* list, int32_t kind) {
  std::vector<int32_t> found;
  for (int32_t i = 0; i < ZqDeviceCount(list); ++i) {
    if (ZqDeviceNumber(list, i, ZQ_DEVICE_KIND) == kind) found.push_back(i);
  }
  return found;
}

void ListUsbPrinters(const ZqDeviceList* list) {
  const std::vector<int32_t> printers = OfKind(list, ZQ_DEVICE_USB);
  std::cout << "USB printers:\n";
  if (printers.empty()) std::cout << "  none (is the printer plugged in and the usblp driver loaded?)\n";
  for (const int32_t i : printers) {
    const int32_t vendor = ZqDeviceNumber(list, i, ZQ_DEVICE_VENDOR_ID);
    const int32_t product = ZqDeviceNumber(list, i, ZQ_DEVICE_PRODUCT_ID);
    // A negative id counts as not known and leaves this placeholder. Known ids are padded to four
    // hex digits: 1208 and 21 give "04b8:0015".
    char idText[16] = "????:????";
    if (vendor >= 0 && product >= 0) std::snprintf(idText, sizeof idText, "%04x:%04x", vendor, product);
    std::string names = Text(list, i, ZQ_DEVICE_MAKER) + " " + Text(list, i, ZQ_DEVICE_PRODUCT);
    // Drops the joining blank when the maker is missing: " X1" becomes "X1". With both missing
    // only the blank is left, the search gives npos, and erase empties the string, which then
    // prints as "(no name)".
    names.erase(0, names.find_first_not_of(' '));
    std::cout << "  " << Text(list, i, ZQ_DEVICE_ADDRESS) << "  " << idText << "  "
              << (names.empty() ? "(no name)" : names) << "\n    may open: " << Access(list, i) << "\n";
  }
}

// Serial lines in the order of their names (ttyACM0 before ttyS0).
void ListSerialLines(const ZqDeviceList* list) {
  std::vector<int32_t> lines = OfKind(list, ZQ_DEVICE_SERIAL);
  // Only the positions are sorted, the list stays as it is. Names compare as plain text, so ttyS10
  // comes before ttyS2.
  std::sort(lines.begin(), lines.end(), [&](int32_t a, int32_t b) {
    return Text(list, a, ZQ_DEVICE_NAME) < Text(list, b, ZQ_DEVICE_NAME);
  });
  std::cout << "Serial lines:\n";
  if (lines.empty()) std::cout << "  none\n";
  for (const int32_t i : lines) {
    std::cout << "  " << Text(list, i, ZQ_DEVICE_ADDRESS) << "\n    may open: " << Access(list, i) << "\n";
  }
}

}  // namespace

int RunList(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  // The command takes no arguments besides help, so the first one found is refused.
  if (!args.empty()) return UsageError(kName, "unknown option '" + args.front() + "'");
  // The deleter frees the list on each return below; unique_ptr doesn't call it for null.
  const DeviceList devices(ZqListDevices(), ZqFreeDeviceList);
  if (!devices) {
    std::cerr << "pelcor list: out of memory\n";
    return 1;
  }
  ListUsbPrinters(devices.get());
  ListSerialLines(devices.get());
  return 0;
}

}  // namespace pelcor_cli
