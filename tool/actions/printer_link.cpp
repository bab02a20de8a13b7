/*
 * Turns positions in two lists into a port number and a line speed and opens the link with them.
 * The same constant arrays fill the lists and serve the lookup, so a position picked on screen
 * names the same entry here. The static_asserts stop the build if the port names drift from the
 * library's numbering.
 */
#include "actions/printer_link.h"

#include <array>
#include <cstddef>

#include "pelcor.h"

namespace zqravelo::actions {

namespace {

constexpr std::array<const char*, 13> kPortNames = {
    "USB",  "COM1", "COM2", "COM3", "COM4",  "COM5", "COM6",
    "COM7", "COM8", "COM9", "COM10", "LPT1", "LPT2"};
// The position is the port number: check the names against the library's.
static_assert(ZQ_PORT_USB_FIRST == 0);
static_assert(ZQ_PORT_COM10 - ZQ_PORT_COM1 == 9 && ZQ_PORT_COM1 == 1);
static_assert(ZQ_PORT_LPT1 == 11 && ZQ_PORT_LPT2 == 12 && kPortNames.size() == ZQ_PORT_LPT2 + 1);

constexpr std::array<std::int32_t, 7> kLineSpeeds = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
static_assert(kLineSpeeds[kDefaultSpeedPosition] == 38400);

// DTR/DSR on serial lines, for every link the tool opens.
constexpr std::int32_t kToolFlowControl = ZQ_FLOW_DTR_DSR;

template <class List>
bool NamesAnEntry(const List& list, int position) {
  return position >= 0 && static_cast<std::size_t>(position) < list.size();
}

}  // namespace

std::span<const char* const> PortNames() { return kPortNames; }

std::span<const std::int32_t> LineSpeeds() { return kLineSpeeds; }

// Both positions are checked before the library is called, so a USB link needs a valid speed
// position too. Example: (3, 4) opens port 3, COM3, at 38400.
std::int32_t OpenPrinterLink(int portPosition, int speedPosition) {
  if (!NamesAnEntry(kPortNames, portPosition) || !NamesAnEntry(kLineSpeeds, speedPosition)) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  return ZqOpenDevice(portPosition, kLineSpeeds[static_cast<std::size_t>(speedPosition)],
                      kToolFlowControl);
}

}  // namespace zqravelo::actions
