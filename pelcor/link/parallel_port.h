#pragma once

#include <string>
#include <utility>

#include "link/parallel_line.h"
#include "link/printer_port.h"

namespace pelcor {

// A printer on LPT line n (1 or 2); see parallel_line.h for the device.
// Every line result of 0 or less becomes -2, so any failed or timed-out
// transfer reaches the exports as a link failure. The line stays open after
// a failed transfer. A write keeps the bytes that went (LastWriteSent) and
// a failed transfer its reason (LastError; ETIMEDOUT for a write that ran
// out of time).
class ParallelPort final : public PrinterPort {
 public:
  explicit ParallelPort(int lptNumber) : lptNumber_(lptNumber) {}
  explicit ParallelPort(std::string devicePath) : devicePath_(std::move(devicePath)) {}
  ~ParallelPort() override { Close(); }

  int Open() override;
  int Close() override;
  // Drops what the printer sent and nobody read, without waiting for more:
  // 0, or -1 when the port is not open or the line fails the read.
  int DiscardInput() override;
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;
  // The device path ("/dev/lp0", or LPT n's device).
  std::string Where() const override;

 private:
  int lptNumber_ = 0;
  std::string devicePath_;  // set: opened instead of the LPT number's device
  ParallelLine line_;
};

}  // namespace pelcor
