#pragma once

#include "link/printer_port.h"

namespace pelcor {

// A printer on COM line n (1..10).
class SerialPort final : public PrinterPort {
 public:
  SerialPort(int comNumber, int baud, int flowMode)
      : comNumber_(comNumber), baud_(baud), flowMode_(flowMode) {}

  int Open() override { return -1; }
  int Close() override { return 0; }
  int DiscardInput() override { return -1; }
  int Read(std::uint8_t*, int, int) override { return -1; }
  int Write(const std::uint8_t*, int, int) override { return -1; }

 private:
  int comNumber_;
  int baud_;
  int flowMode_;
};

}  // namespace pelcor
