/*
 * Turns an address text into a PrinterAddress, or into nothing when some part of it is wrong; it
 * checks and fills in fields but opens no device. ParsePrinterAddress picks a parser by prefix.
 * That parser cuts off the options, refuses unknown ones, checks the body, and overwrites the
 * defaults of a fresh PrinterAddress with what was given. File addresses differ, since their
 * parser looks just for a closing profile. The text travels as views into the caller's string,
 * which must stay alive during the call, while host and path are copied into the result.
 */
#include "link/printer_address.h"

#include <arpa/inet.h>
#include <limits.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

#include "link/serial_settings.h"
#include "link/usb_device_search.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"

namespace pelcor {

namespace {

using Options = std::map<std::string, std::string, std::less<>>;

// Longest DNS name; a path may be as long as the system allows.
constexpr std::size_t kLongestHostName = 253;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Decimal digits only: no sign, no spaces, no leading plus.
std::optional<unsigned long> Decimal(std::string_view text, unsigned long highest) {
  // Ten characters are enough for INT_MAX, 2147483647, the limit used for a baud. Leading zeros
  // are accepted but count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character it cannot use, so 91x0 yields 91;
  // comparing end with the end of the text is what refuses it.
  if (error != std::errc{} || end != text.data() + text.size() || value > highest) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint16_t> FourHexDigits(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 4, value, 16);
  // A 0x prefix is not skipped in base 16: 0x1F stops at the x after one digit, so end falls short
  // and the text is refused.
  if (error != std::errc{} || end != text.data() + 4) return std::nullopt;
  return value;
}

bool HasControlCharacter(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20. The cast
  // keeps UTF-8 names acceptable.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// "a=1+b=2" (or with '&'): every option once, each with a value.
std::optional<Options> ParseOptions(std::string_view text) {
  Options options;
  while (!text.empty()) {
    // npos is the largest size_t, so min picks the nearer separator when either exists and npos
    // when neither does; substr then takes the whole rest.
    const std::size_t end = std::min(text.find('+'), text.find('&'));
    const std::string_view item = text.substr(0, end);
    const std::size_t equals = item.find('=');
    // Refuses an item without '=', without a name or without a value. Only the first '=' divides,
    // so a=b=c gives option a the value b=c.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == item.size()) {
      return std::nullopt;
    }
    const auto [where, added] =
        options.emplace(std::string(item.substr(0, equals)), std::string(item.substr(equals + 1)));
    // emplace leaves an existing entry alone and reports false, which turns a repeated option into
    // an error instead of letting one of the two win silently.
    if (!added) return std::nullopt;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    if (text.empty()) return std::nullopt;  // a trailing separator
  }
  return options;
}

// Splits "BODY?OPTIONS"; an address without '?' has no options.
std::optional<std::pair<std::string_view, Options>> SplitOptions(std::string_view rest) {
  // The first '?' ends the body, so a device path that goes through here cannot contain one.
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return std::pair{rest, Options{}};
  auto options = ParseOptions(rest.substr(question + 1));
  // A '?' with nothing behind it parses to an empty map and is refused here, unlike an address
  // with no '?' at all.
  if (!options || options->empty()) return std::nullopt;
  return std::pair{rest.substr(0, question), std::move(*options)};
}

bool OnlyKnownOptions(const Options& options, std::initializer_list<std::string_view> known) {
  return std::all_of(options.begin(), options.end(), [&](const auto& option) {
    return std::find(known.begin(), known.end(), option.first) != known.end();
  });
}

// ?profile=NAME, when given, must name a profile the library has.
bool TakeProfile(const Options& options, PrinterAddress& address) {
  const auto named = options.find("profile");
  // True with a null profile means that none was named; false is kept for a name that FindProfile
  // does not know.
  if (named == options.end()) return true;
  address.profile = FindProfile(named->second);
  return address.profile != nullptr;
}

bool ValidHostName(std::string_view host) {
  if (host.empty() || host.size() > kLongestHostName) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_';
  });
}

bool ValidIpv6(const std::string& host) {
  in6_addr parsed{};
  // c_str ends at the first null byte, but ParsePrinterAddress has already refused control
  // characters, so the whole host is checked.
  return ::inet_pton(AF_INET6, host.c_str(), &parsed) == 1;
}

// A device node or file: not empty, no control characters, within the
// system's path length. Devices must be absolute; a capture file may be
// relative to the current folder.
bool ValidPath(std::string_view path, bool mustBeAbsolute) {
  // PATH_MAX counts the terminating null, so the longest path accepted is one byte shorter. The
  // empty test must also come before front() below.
  if (path.empty() || path.size() >= PATH_MAX || HasControlCharacter(path)) return false;
  return !mustBeAbsolute || path.front() == '/';
}

std::optional<PrinterAddress> ParseSocket(std::string_view rest) {
  auto split = SplitOptions(rest);
  if (!split || !OnlyKnownOptions(split->second, {"timeout", "profile"})) return std::nullopt;
  std::string_view authority = split->first;
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);

  PrinterAddress address;
  address.scheme = AddressScheme::kSocket;
  // Stays empty when no port is given, which leaves kDefaultSocketPort in place. Both branches
  // refuse a colon with nothing after it, so that slip never passes for a missing port.
  std::string_view portText;
  if (StartsWith(authority, "[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For [::1]:9100 the bracket closes at index 4, the host is the three characters ::1, and what
    // follows is :9100.
    address.host = std::string(authority.substr(1, close - 1));
    if (!ValidIpv6(address.host)) return std::nullopt;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    // An IPv6 address without brackets fails in this branch: ::1 leaves an empty host, and fe80::1
    // leaves the port text :1, which Decimal refuses.
    const std::size_t colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return std::nullopt;
    }
    if (!ValidHostName(address.host)) return std::nullopt;
  }
  if (!portText.empty()) {
    const auto port = Decimal(portText, 65535);
    if (!port || *port == 0) return std::nullopt;
    address.port = static_cast<std::uint16_t>(*port);
  }
  if (const auto timeout = split->second.find("timeout"); timeout != split->second.end()) {
    const auto ms = Decimal(timeout->second, kLongestConnectTimeoutMs);
    if (!ms || *ms == 0) return std::nullopt;
    address.connectTimeoutMs = static_cast<int>(*ms);
  }
  if (!TakeProfile(split->second, address)) return std::nullopt;
  return address;
}

// Names match exactly, so capitals are refused.
std::optional<int> FlowModeNamed(std::string_view name) {
  constexpr std::pair<std::string_view, int> kModes[] = {
      {"none", ZQ_FLOW_NONE},
      {"dtrdsr", ZQ_FLOW_DTR_DSR},
      {"rtscts", ZQ_FLOW_RTS_CTS},
      {"xonxoff", ZQ_FLOW_XON_XOFF}};
  for (const auto& [modeName, mode] : kModes) {
    if (modeName == name) return mode;
  }
  return std::nullopt;
}

std::optional<PrinterAddress> ParseSerial(std::string_view rest) {
  auto split = SplitOptions(rest);
  if (!split || !OnlyKnownOptions(split->second, {"baud", "flow", "profile"})) return std::nullopt;
  if (!ValidPath(split->first, true)) return std::nullopt;
  PrinterAddress address;
  address.scheme = AddressScheme::kSerial;
  address.path = std::string(split->first);
  if (const auto baud = split->second.find("baud"); baud != split->second.end()) {
    // The INT_MAX limit makes the casts to int below lossless; SpeedConstant then decides which
    // speeds are accepted.
    const auto value = Decimal(baud->second, INT_MAX);
    if (!value || !SpeedConstant(static_cast<int>(*value))) return std::nullopt;
    address.baud = static_cast<int>(*value);
  }
  if (const auto flow = split->second.find("flow"); flow != split->second.end()) {
    const auto mode = FlowModeNamed(flow->second);
    if (!mode) return std::nullopt;
    address.flowMode = *mode;
  }
  if (!TakeProfile(split->second, address)) return std::nullopt;
  return address;
}

std::optional<PrinterAddress> ParseUsbByIds(std::string_view rest) {
  auto split = SplitOptions(rest);
  if (!split || !OnlyKnownOptions(split->second, {"index", "profile"})) return std::nullopt;
  std::string_view ids = split->first;
  if (!ids.empty() && ids.back() == '/') ids.remove_suffix(1);
  // The size test comes first so that index 4 exists. In 1234:abcd the colon sits at 4 and the
  // product starts at 5; shorter ids need their leading zeros.
  if (ids.size() != 9 || ids[4] != ':') return std::nullopt;
  const auto vendor = FourHexDigits(ids.substr(0, 4));
  const auto product = FourHexDigits(ids.substr(5, 4));
  if (!vendor || !product) return std::nullopt;
  PrinterAddress address;
  address.scheme = AddressScheme::kUsbByIds;
  address.vendorId = *vendor;
  address.productId = *product;
  if (const auto index = split->second.find("index"); index != split->second.end()) {
    // A search looks at the first kMaxSearchMembers devices only.
    const auto value = Decimal(index->second, kMaxSearchMembers - 1);
    if (!value) return std::nullopt;
    address.index = static_cast<int>(*value);
  }
  if (!TakeProfile(split->second, address)) return std::nullopt;
  return address;
}

// parallel:DEVICE and usb:DEVICE: a device node; a profile is the one
// option.
std::optional<PrinterAddress> ParseDevice(AddressScheme scheme, std::string_view rest) {
  auto split = SplitOptions(rest);
  if (!split || !OnlyKnownOptions(split->second, {"profile"})) return std::nullopt;
  if (!ValidPath(split->first, true)) return std::nullopt;
  PrinterAddress address;
  address.scheme = scheme;
  address.path = std::string(split->first);
  if (!TakeProfile(split->second, address)) return std::nullopt;
  return address;
}

// file:PATH takes the rest literally: a file name may hold any character
// but the control characters. Only a last "?profile=NAME" is an option; a
// capture file of that very name cannot be written to by address.
std::optional<PrinterAddress> ParseFile(std::string_view rest) {
  constexpr std::string_view kProfileOption = "?profile=";
  PrinterAddress address;
  address.scheme = AddressScheme::kFile;
  // Searching from the end keeps earlier text in the name: a?profile=b?profile=NAME gives the path
  // a?profile=b.
  if (const std::size_t at = rest.rfind(kProfileOption); at != std::string_view::npos) {
    address.profile = FindProfile(rest.substr(at + kProfileOption.size()));
    if (!address.profile) return std::nullopt;
    // The cut comes before the path check, so an address holding nothing but a profile is refused
    // as an empty path.
    rest = rest.substr(0, at);
  }
  if (!ValidPath(rest, false)) return std::nullopt;
  address.path = std::string(rest);
  return address;
}

}  // namespace

std::optional<PrinterAddress> ParsePrinterAddress(std::string_view text) {
  if (HasControlCharacter(text)) return std::nullopt;
  if (StartsWith(text, "socket://")) return ParseSocket(text.substr(9));
  if (StartsWith(text, "usb://")) return ParseUsbByIds(text.substr(6));
  if (StartsWith(text, "usb:")) return ParseDevice(AddressScheme::kUsbDevice, text.substr(4));
  if (StartsWith(text, "serial:")) return ParseSerial(text.substr(7));
  if (StartsWith(text, "parallel:")) return ParseDevice(AddressScheme::kParallel, text.substr(9));
  if (StartsWith(text, "file:")) return ParseFile(text.substr(5));
  return std::nullopt;
}

}  // namespace pelcor
