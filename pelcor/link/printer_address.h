#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/printer_profile.h"

namespace pelcor {

// A printer named by one text (see README, "Addresses"):
//   socket://HOST[:PORT][?timeout=MS]
//   serial:DEVICE[?baud=N+flow=none|dtrdsr|rtscts|xonxoff]
//   parallel:DEVICE
//   usb://VVVV:PPPP[?index=N]
//   usb:DEVICE
//   file:PATH
// Any of them may end in ?profile=NAME (joined to the other options by '+'
// or '&'), naming the model the printer is (see profiles/profile_catalog.h).
enum class AddressScheme { kSocket, kSerial, kParallel, kUsbByIds, kUsbDevice, kFile };

inline constexpr std::uint16_t kDefaultSocketPort = 9100;
inline constexpr int kDefaultConnectTimeoutMs = 3000;
// Beyond two minutes the kernel has given up its own connection attempts.
inline constexpr int kLongestConnectTimeoutMs = 120000;
inline constexpr int kDefaultAddressBaud = 9600;

struct PrinterAddress {
  AddressScheme scheme = AddressScheme::kFile;
  // socket
  std::string host;  // a name, dotted IPv4, or IPv6 without its brackets
  std::uint16_t port = kDefaultSocketPort;
  int connectTimeoutMs = kDefaultConnectTimeoutMs;
  // serial, parallel, usb:DEVICE, file: the device node or file
  std::string path;
  // serial
  int baud = kDefaultAddressBaud;
  int flowMode = 0;  // 0 none, 1 DSR/DTR, 2 RTS/CTS, 3 XON/XOFF (as ZqOpenDevice)
  // usb://
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  int index = 0;
  // ?profile=NAME: the profile the link takes; null when none is named.
  ProfileHandle profile;
};

// The address, or nullopt when the text is malformed, names an unknown
// scheme, carries an unknown or repeated option, or asks for something the
// link cannot do (a port of 0 or above 65535, a speed the serial driver
// has no setting for, a USB index past the devices a search looks at, a
// profile name that names no profile).
std::optional<PrinterAddress> ParsePrinterAddress(std::string_view text);

}  // namespace pelcor
