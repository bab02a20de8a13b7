#include "link/port_factory.h"

#include "link/capture_file_port.h"
#include "link/parallel_port.h"
#include "link/serial_port.h"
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

}  // namespace pelcor
