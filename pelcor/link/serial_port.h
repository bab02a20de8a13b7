#pragma once

#include <string>
#include <utility>

#include "link/serial_line.h"
#include "link/printer_port.h"

namespace pelcor {

// A printer on COM line n (1..10), driven through a CComm. Reads wait at
// most 200 ms for the first byte whatever the caller asks; writes wait until
// the line has sent the bytes, bounded by the line's own deadline.
// Constructing one may throw (see CComm), and so may Open. Closed or
// destroyed in a forked child, it leaves the parent's line alone.
class SerialPort final : public PrinterPort {
 public:
  static constexpr int kReadWaitMs = 200;

  SerialPort(int comNumber, int baud, int flowMode)
      : comNumber_(comNumber), baud_(baud), flowMode_(flowMode) {}
  // Any serial device by its path (a USB adapter, rfcomm, a pseudo-terminal).
  SerialPort(std::string devicePath, int baud, int flowMode)
      : devicePath_(std::move(devicePath)), baud_(baud), flowMode_(flowMode) {}
  ~SerialPort() override;

  int Open() override;
  int Close() override;
  // Drops every byte received and not yet read, without waiting: 0, or -1
  // when the port is not open.
  int DiscardInput() override;
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;

  const CComm& Comm() const { return comm_; }

 private:
  int comNumber_ = 0;
  std::string devicePath_;
  int baud_;
  int flowMode_;
  CComm comm_;
};

}  // namespace pelcor
