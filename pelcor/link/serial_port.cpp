#include "link/serial_port.h"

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
  if (!IsOpen()) return port_result::kFailed;
  const int got = comm_.Read(buffer, length, kReadWaitMs);
  return got > 0 ? got : port_result::kNothingMoved;
}

int SerialPort::Write(const std::uint8_t* data, int length, int /*timeoutMs*/) {
  if (!IsOpen()) return port_result::kFailed;
  return comm_.Write(data, length) ? length : port_result::kNothingMoved;
}

}  // namespace pelcor
