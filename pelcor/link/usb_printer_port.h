#pragma once

#include "link/printer_port.h"

namespace pelcor {

// A USB printer-class device with the vendor and product ids 0483:7540,
// the deviceIndex-th such device counted from 0.
class UsbPrinterPort final : public PrinterPort {
 public:
  explicit UsbPrinterPort(int deviceIndex) : deviceIndex_(deviceIndex) {}

  int Open() override { return -1; }
  int Close() override { return 0; }
  int DiscardInput() override { return -1; }
  int Read(std::uint8_t*, int, int) override { return -1; }
  int Write(const std::uint8_t*, int, int) override { return -1; }

 private:
  int deviceIndex_;
};

}  // namespace pelcor
