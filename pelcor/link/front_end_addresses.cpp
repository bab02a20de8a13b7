// The addresses of pelcor_front_end.h: the library's own reading of an
// address (printer_address.cpp), in parts the front ends may see.
#include "link/printer_address.h"
#include "pelcor_front_end.h"

namespace pelcor::front_end {

namespace {

// Without a default case, compilers can warn when a scheme is added and not translated. Such a
// value would leave the switch and be reported as kFile.
AddressKind KindOf(AddressScheme scheme) {
  switch (scheme) {
    case AddressScheme::kSocket: return AddressKind::kSocket;
    case AddressScheme::kSerial: return AddressKind::kSerial;
    case AddressScheme::kParallel: return AddressKind::kParallel;
    case AddressScheme::kUsbByIds: return AddressKind::kUsbByIds;
    case AddressScheme::kUsbDevice: return AddressKind::kUsbDevice;
    case AddressScheme::kFile: return AddressKind::kFile;
  }
  return AddressKind::kFile;
}

}  // namespace

// Text that ParsePrinterAddress refuses gives nullopt. Otherwise the fields are copied whatever
// the kind, so a front end reads the kind first. The profile an address may carry is not passed
// on.
std::optional<AddressParts> ParseAddress(std::string_view text) {
  const std::optional<PrinterAddress> address = ParsePrinterAddress(text);
  if (!address) return std::nullopt;
  AddressParts parts;
  parts.kind = KindOf(address->scheme);
  parts.host = address->host;
  parts.port = address->port;
  parts.path = address->path;
  parts.baud = address->baud;
  parts.flowMode = address->flowMode;
  parts.vendorId = address->vendorId;
  parts.productId = address->productId;
  parts.index = address->index;
  return parts;
}

std::uint16_t DefaultSocketPort() { return kDefaultSocketPort; }

}  // namespace pelcor::front_end
