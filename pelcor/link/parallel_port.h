#pragma once

#include "link/printer_port.h"

namespace pelcor {

// A printer on LPT line n (1 or 2).
class ParallelPort final : public PrinterPort {
 public:
  explicit ParallelPort(int lptNumber) : lptNumber_(lptNumber) {}

  int Open() override { return -1; }
  int Close() override { return 0; }
  int DiscardInput() override { return -1; }
  int Read(std::uint8_t*, int, int) override { return -1; }
  int Write(const std::uint8_t*, int, int) override { return -1; }

 private:
  int lptNumber_;
};

}  // namespace pelcor
