#include "link/serial_port.h"

#include <algorithm>

namespace pelcor {

SerialPort::~SerialPort() {
  if (IsOpen()) comm_.Close();
}

int SerialPort::Open() {
  if (IsOpen()) return 0;
  comm_.SetComNumber(comNumber_);
  comm_.SetDevicePath(devicePath_);
  comm_.SetSpeed(baud_);
  comm_.SetFlowMode(flowMode_);
  if (!comm_.Open()) return port_result::kFailed;
  SetOpen(true);
  return port_result::kOk;
}

int SerialPort::Close() {
  if (IsOpen()) {
    comm_.Close();
    SetOpen(false);
  }
  return 0;
}

int SerialPort::DiscardInput() {
  if (!IsOpen()) return -1;
  return comm_.DiscardReceived() ? port_result::kOk : port_result::kFailed;
}

int SerialPort::Read(std::uint8_t* buffer, int length, int /*timeoutMs*/) {
  const int got = ReadWithin(buffer, length, kReadWaitMs);
  if (got > 0) return got;
  return got == 0 ? port_result::kNothingMoved : port_result::kFailed;
}

int SerialPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return port_result::kFailed;
  const int got = comm_.Read(buffer, length, std::max(timeoutMs, 0));
  if (got >= 0) return got;
  if (got == port_result::kNothingArrived) return 0;
  SetLastError(comm_.LineLostError());
  return port_result::kFailed;
}

int SerialPort::Write(const std::uint8_t* data, int length, int /*timeoutMs*/) {
  SetLastWriteSent(0);
  if (!IsOpen()) return port_result::kFailed;
  LineWriteOutcome outcome;
  const bool sent = comm_.Write(data, length, &outcome);
  SetLastWriteSent(outcome.sent);
  if (sent) return length;
  SetLastError(outcome.error);
  return port_result::kFailed;
}

}  // namespace pelcor
