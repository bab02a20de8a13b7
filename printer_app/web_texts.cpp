/*
 * Turns keywords and device URIs into English words for people to read. One constant table of key
 * and text pairs serves three readers: WebTexts hands it out whole, WebStringsFile serializes it
 * as quoted lines, and WebTextFor looks up a single key. Device URIs take a separate path:
 * DescribeDeviceUri tries this program's own addresses first, then PAPPL's socket scheme, and
 * falls back to the URI itself. Nothing here changes after start-up, so calls need no order among
 * themselves.
 */
#include "web_texts.h"

#include <cups/http.h>

#include <algorithm>
#include <cstdio>

#include "device_listing.h"
#include "pelcor_front_end.h"

namespace pelcor::app {

namespace {

using front_end::AddressKind;
using front_end::AddressParts;

// Texts without a closing full stop: PAPPL's pages put reasons into a
// sentence of their own ("Idle, 0 jobs, Out of paper.").
const std::vector<WebText> kTexts = {
    {"media.om_receipt-80mm_72.1x1000mm", "80 mm roll"},
    {"media.om_receipt-58mm_48.1x1000mm", "58 mm roll"},
    {"cash-drawer", "Cash drawer"},
    {"cash-drawer.none", "Do not open"},
    {"cash-drawer.before", "Open before printing"},
    {"cash-drawer.after", "Open after printing"},
    {"cut-after", "Cut"},
    {"cut-after.none", "Do not cut"},
    {"cut-after.job", "After each job"},
    {"cut-after.page", "After each page"},
    {"raw-port", "Raw ESC/POS port (0: none)"},
    {"printer-state-reasons.media-empty", "Out of paper"},
    {"printer-state-reasons.media-empty-error", "Out of paper"},
    {"printer-state-reasons.media-low", "Paper running low"},
    {"printer-state-reasons.media-low-warning", "Paper running low"},
    {"printer-state-reasons.cover-open", "Cover open"},
    {"printer-state-reasons.cover-open-error", "Cover open"},
    {"printer-state-reasons.other", "The printer reports a fault"},
    {"printer-state-reasons.other-error", "The printer reports a fault"},
    {"printer-state-reasons.offline", "The printer does not answer"},
    {"printer-state-reasons.offline-warning", "The printer does not answer"},
    {"printer-state-reasons.none", "Ready"},
    {"printer-state.3", "Idle"},
    {"printer-state.4", "Printing"},
    {"printer-state.5", "Stopped"},
    {"job-state.3", "Pending"},
    {"job-state.4", "Held"},
    {"job-state.5", "Printing"},
    {"job-state.6", "Stopped"},
    {"job-state.7", "Canceled"},
    {"job-state.8", "Aborted"},
    {"job-state.9", "Completed"},
};

// A strings file quotes its texts: backslash and double quote escaped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // The backslash goes in ahead of the character it protects, so a"b becomes "a\"b" with its
    // outer quotes.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Null stands for a mode without a name, and DescribeAddress then leaves the flow control part
// out.
const char* FlowName(int flowMode) {
  switch (flowMode) {
    case 1: return "DTR/DSR";
    case 2: return "RTS/CTS";
    case 3: return "XON/XOFF";
    default: return nullptr;
  }
}

std::string Hex4(unsigned value) {
  char text[8];
  // The mask keeps the result to four digits, which fit the buffer with their NUL; 0x4B8 gives
  // 04b8.
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
  return text;
}

std::string Ordinal(int index) {
  // The index counts from zero: 1 gives "second", and 10, the first past the table, gives "11th".
  static const char* const kWords[] = {"first", "second", "third", "fourth", "fifth",
                                       "sixth", "seventh", "eighth", "ninth", "tenth"};
  return index >= 0 && index < 10 ? kWords[index] : std::to_string(index + 1) + "th";
}

std::string DescribeAddress(const AddressParts& address) {
  switch (address.kind) {
    case AddressKind::kSerial: {
      std::string text = "Serial line " + address.path + " at " + std::to_string(address.baud) + " baud";
      if (const char* flow = FlowName(address.flowMode)) text += std::string(", ") + flow + " flow control";
      return text;
    }
    case AddressKind::kParallel:
      return "Parallel port " + address.path;
    case AddressKind::kUsbByIds: {
      std::string text = "USB printer " + Hex4(address.vendorId) + ":" + Hex4(address.productId);
      // Index 0 adds nothing, so a lone printer is not called the first of its kind; index 1 adds
      // "(the second of its kind)".
      if (address.index > 0) text += " (the " + Ordinal(address.index) + " of its kind)";
      return text;
    }
    case AddressKind::kUsbDevice:
      return "USB printer at " + address.path;
    case AddressKind::kSocket: {
      // Only an IPv6 address has a colon in its host; brackets keep its colons apart from the text
      // that follows, so ::1 shows as [::1].
      const bool ipv6 = address.host.find(':') != std::string::npos;
      const std::string host = ipv6 ? "[" + address.host + "]" : address.host;
      return "Network printer " + host + ", port " + std::to_string(address.port);
    }
    case AddressKind::kFile:
      return "Capture file " + address.path;
  }
  return {};
}

// PAPPL's own network scheme: socket://HOST[:PORT].
std::string DescribePapplSocket(const std::string& uri) {
  char scheme[32], user[256], host[256], resource[256];
  int port = 0;
  // Only values below OK are errors. The ones above it are warnings, such as a URI with no path
  // after the host, and the parts are still filled in.
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    return {};
  }
  // An empty result tells DescribeDeviceUri that this is not a socket URI it can put into words.
  if (std::string_view(scheme) != "socket" || host[0] == '\0') return {};
  return "Network printer " + std::string(host) + ", port " + std::to_string(port > 0 ? port : front_end::DefaultSocketPort());
}

}  // namespace

const std::vector<WebText>& WebTexts() { return kTexts; }

// No comment in the file: PAPPL 1.3 misreads the entry after one.
std::string WebStringsFile() {
  std::string file;
  for (const WebText& entry : kTexts) file += Quoted(entry.key) + " = " + Quoted(entry.text) + ";\n";
  return file;
}

// The comparison is of whole keys, and the view returned points at a string literal, so it stays
// valid after the call.
std::string_view WebTextFor(std::string_view key) {
  const auto found =
      std::find_if(kTexts.begin(), kTexts.end(), [key](const WebText& entry) { return key == entry.key; });
  return found != kTexts.end() ? std::string_view(found->text) : std::string_view();
}

std::string DescribeDeviceUri(const std::string& uri) {
  // An address that is found but does not parse is not final: control falls through to the socket
  // form and then to the bare URI.
  if (const std::string address = AddressForDeviceUri(uri); !address.empty()) {
    if (const std::optional<AddressParts> parsed = front_end::ParseAddress(address)) return DescribeAddress(*parsed);
  }
  if (std::string text = DescribePapplSocket(uri); !text.empty()) return text;
  return uri;
}

}  // namespace pelcor::app
