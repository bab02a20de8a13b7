#pragma once

#include <cstdint>
#include <memory>

#include "link/link.h"
#include "link/printer_address.h"
#include "link/printer_port.h"

namespace pelcor {

inline constexpr std::uint32_t kHighestPortNumber = 30;
inline constexpr std::uint32_t kHighestBaud = 115200;

// Creates, without opening, the port that a port number selects:
// 0 and 20..30 USB printer (index 0 or port - 20), 1..10 COM line,
// 11..12 LPT line, 13..19 capture file. Null above 30.
std::unique_ptr<PrinterPort> MakePort(std::uint32_t portNumber, int baud, int flowControl);

// Creates, without opening, the port that an address names. A relative
// capture file is made absolute here, so that the link keeps writing to the
// same file when the process changes its folder.
std::unique_ptr<PrinterPort> MakePort(const PrinterAddress& address);

// How a line comes back after it failed: network, USB and serial lines are
// opened again by the next call, within the address's connect time-out
// (network) or kReopenBoundMs; parallel lines and capture files are not.
inline constexpr int kReopenBoundMs = 2000;
Reopening ReopeningOf(const PrinterAddress& address);
Reopening ReopeningOf(std::uint32_t portNumber);

}  // namespace pelcor
