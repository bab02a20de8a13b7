/*
 * Drives a SerialLine as a printer port: the stored settings reach the line just before it opens,
 * and the line's return codes become port results. The open flag gates every transfer and changes
 * only after the line itself has opened or closed. Read goes through ReadWithin with a fixed wait.
 */
#include "link/serial_port.h"

#include <algorithm>
#include <cerrno>

#include "link/last_error.h"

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
  // If the line throws here, SetOpen is never reached and the port still counts as closed.
  if (!comm_.Open()) {
    Failed(PortResult::kFailed, errno, "open");
    return ResultNumber(PortResult::kFailed);
  }
  SetOpen(true);
  SetLastResult(PortResult::kOk);
  return ResultNumber(PortResult::kOk);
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
  return ResultNumber(comm_.DiscardReceived() ? PortResult::kOk : PortResult::kFailed);
}

int SerialPort::Read(std::uint8_t* buffer, int length, int /*timeoutMs*/) {
  const int got = ReadWithin(buffer, length, kReadWaitMs);
  if (got > 0) return got;
  // A length of 0 also ends as kNothingMoved, because the line returns 0 for it without waiting.
  return ResultNumber(got == 0 ? PortResult::kNothingMoved : PortResult::kFailed);
}

int SerialPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) {
    SetLastResult(PortResult::kFailed);
    return ResultNumber(PortResult::kFailed);
  }
  // The line takes a negative timeout as no limit, so -1 becomes 0 and the call cannot block
  // forever.
  const int got = comm_.Read(buffer, length, std::max(timeoutMs, 0));
  if (got >= 0) {
    SetLastResult(PortResult::kOk);
    return got;
  }
  if (got == ResultNumber(PortResult::kNothingArrived)) {
    SetLastResult(PortResult::kNothingArrived);
    return 0;
  }
  Failed(PortResult::kFailed, comm_.LineLostError(), "read from");
  return ResultNumber(PortResult::kFailed);
}

int SerialPort::Write(const std::uint8_t* data, int length, int /*timeoutMs*/) {
  // Cleared first, so a write refused on a closed port does not leave the previous count standing.
  SetLastWriteSent(0);
  if (!IsOpen()) {
    SetLastResult(PortResult::kFailed);
    return ResultNumber(PortResult::kFailed);
  }
  LineWriteOutcome outcome;
  const bool sent = comm_.Write(data, length, &outcome);
  SetLastWriteSent(outcome.sent);
  if (sent) {
    SetLastResult(PortResult::kOk);
    return length;
  }
  // A timeout returns kFailed too; only the recorded result and error tell it apart.
  Failed(outcome.error == ETIMEDOUT ? PortResult::kTimedOut : PortResult::kFailed, outcome.error, "write to");
  return ResultNumber(PortResult::kFailed);
}

std::string SerialPort::Where() const {
  return devicePath_.empty() ? SerialDevicePath(comNumber_) : devicePath_;
}

}  // namespace pelcor
