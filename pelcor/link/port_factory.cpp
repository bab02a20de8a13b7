/*
 * Turns a printer choice, given as a port number or a parsed address, into an unopened port
 * object, and says separately whether and within what time such a line is opened again after a
 * failure. MakePort and ReopeningOf share no state and sort the same input independently, so a
 * kind that moves to another number or scheme must move in both. ZqOpenDevice hands the two
 * results together to OpenPortIn.
 */
#include "link/port_factory.h"

#include <filesystem>
#include <system_error>

#include "link/capture_file_port.h"
#include "link/parallel_port.h"
#include "link/serial_port.h"
#include "link/socket_port.h"
#include "link/usb_printer_port.h"

namespace pelcor {

std::unique_ptr<PrinterPort> MakePort(std::uint32_t portNumber, int baud, int flowControl) {
  const int n = static_cast<int>(portNumber);
  if (n == 0) return std::make_unique<UsbPrinterPort>(0);
  if (n <= 10) return std::make_unique<SerialPort>(n, baud, flowControl);
  if (n <= 12) return std::make_unique<ParallelPort>(n - 10);
  if (n <= 19) return std::make_unique<CaptureFilePort>();
  if (portNumber <= kHighestPortNumber) return std::make_unique<UsbPrinterPort>(n - 20);
  return nullptr;
}

std::unique_ptr<PrinterPort> MakePort(const PrinterAddress& address) {
  switch (address.scheme) {
    case AddressScheme::kSocket:
      return std::make_unique<SocketPort>(address.host, address.port, address.connectTimeoutMs);
    case AddressScheme::kSerial:
      return std::make_unique<SerialPort>(address.path, address.baud, address.flowMode);
    case AddressScheme::kParallel:
      return std::make_unique<ParallelPort>(address.path);
    case AddressScheme::kUsbByIds:
      return std::make_unique<UsbPrinterPort>(UsbIds{address.vendorId, address.productId},
                                              address.index);
    case AddressScheme::kUsbDevice:
      return std::make_unique<UsbPrinterPort>(address.path);
    case AddressScheme::kFile: {
      std::error_code error;
      // The overload with an error code makes a failed lookup of the current folder end in a null
      // port here, not in an exception.
      const std::filesystem::path absolute = std::filesystem::absolute(address.path, error);
      if (error) return nullptr;
      return std::make_unique<CaptureFilePort>(absolute.string());
    }
  }
  return nullptr;
}

Reopening ReopeningOf(const PrinterAddress& address) {
  switch (address.scheme) {
    case AddressScheme::kSocket: return {true, address.connectTimeoutMs};
    case AddressScheme::kSerial:
    case AddressScheme::kUsbByIds:
    case AddressScheme::kUsbDevice: return {true, kReopenBoundMs};
    case AddressScheme::kParallel:
    case AddressScheme::kFile: return {};
  }
  return {};
}

Reopening ReopeningOf(std::uint32_t portNumber) {
  // Numbers 11 to 19 match neither range, which leaves LPT lines and capture files without
  // reopening.
  const bool usb = portNumber == 0 || (portNumber >= 20 && portNumber <= kHighestPortNumber);
  const bool com = portNumber >= 1 && portNumber <= 10;
  if (usb || com) return {true, kReopenBoundMs};
  return {};
}

}  // namespace pelcor
