#pragma once

#include <cstdint>
#include <span>

// Opening the printer link from the two lists that every window of the tool
// shows: the port list and the speed list. The main dialog and the
// companion programs fill their lists from here and open the link here.
namespace zqravelo::actions {

// "USB", "COM1".."COM10", "LPT1", "LPT2": a name's position is the port
// number that the library opens.
std::span<const char* const> PortNames();

// The line speeds in bits per second, slowest first, as the speed lists
// show them and as the COMMAND printers' baud setting offers them.
std::span<const std::int32_t> LineSpeeds();

// Positions selected when the lists are filled: "USB" and 38400.
inline constexpr int kDefaultPortPosition = 0;
inline constexpr int kDefaultSpeedPosition = 4;

// Opens the link for the chosen positions of the two lists, with DSR/DTR
// flow control (the other port kinds ignore it). Returns the library's
// status code; -3 when either position names no entry (-1: none chosen).
std::int32_t OpenPrinterLink(int portPosition, int speedPosition);

}  // namespace zqravelo::actions
