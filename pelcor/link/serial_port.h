#pragma once

#include <string>
#include <utility>

#include "link/serial_line.h"
#include "link/printer_port.h"

namespace pelcor {

// A printer on COM line n (1..10), driven through a SerialLine. Reads wait at
// most 200 ms for the first byte whatever the caller asks (ReadWithin waits
// as asked); writes wait until the line has sent the bytes, bounded by the
// line's own deadline. Constructing one may throw (see SerialLine), and so may
// Open. Closed or destroyed in a forked child, it leaves the parent's line
// alone.
//
// A line that hangs up (see SerialLine) fails every transfer from then on
// (LastError EIO, or the system's error), and the port still counts as
// open until Close. Close returns at once; Open then opens the device path
// again, so a symbolic link that now names another device leads there.
class SerialPort final : public PrinterPort {
 public:
  static constexpr int kReadWaitMs = 200;

  SerialPort(int comNumber, int baud, int flowMode)
      : comNumber_(comNumber), baud_(baud), flowMode_(flowMode) {}
  // Any serial device by its path (a USB adapter, rfcomm, a pseudo-terminal).
  SerialPort(std::string devicePath, int baud, int flowMode)
      : devicePath_(std::move(devicePath)), baud_(baud), flowMode_(flowMode) {}
  ~SerialPort() override;

  // 0 when open (at once if it already was), -1 when the device does not
  // open or another program holds it.
  int Open() override;
  int Close() override;
  // Drops every byte received and not yet read, without waiting: 0, or -1
  // when the port is not open.
  int DiscardInput() override;
  // The count read; -2 when nothing came within 200 ms; -1 when the port is
  // not open or the line has hung up (once what came before is read).
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  // The count read, 0 when nothing came within timeoutMs, -1 when the port
  // is not open or the line has hung up (once what came before is read).
  int ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) override;
  // length once the line has sent every byte; -1 when the port is not open,
  // the line fails or has hung up, or its deadline passes first
  // (LastError ETIMEDOUT: flow control or a printer that does not read held
  // it back). LastWriteSent: the bytes that went (see LineWriteOutcome).
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;

  // The line has hung up or failed (the worker sees it as it happens).
  bool LineLost() const override { return IsOpen() && comm_.LineLostError() != 0; }

  const SerialLine& Comm() const { return comm_; }
  // The device path ("/dev/ttyUSB0", or COM n's device).
  std::string Where() const override;

 private:
  int comNumber_ = 0;
  std::string devicePath_;
  int baud_;
  int flowMode_;
  SerialLine comm_;
};

}  // namespace pelcor
