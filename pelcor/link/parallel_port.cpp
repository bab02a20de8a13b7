#include "link/parallel_port.h"

#include <cstddef>

namespace pelcor {

namespace {

// More than any reply a printer gives; bounds a discard on a line that
// keeps sending.
constexpr std::size_t kDiscardLimit = 1 << 20;

int PortResult(int lineResult) { return lineResult > 0 ? lineResult : port_result::kNothingMoved; }

}  // namespace

int ParallelPort::Open() {
  if (IsOpen()) return 0;
  const bool opened = devicePath_.empty() ? line_.Open(lptNumber_) : line_.OpenPath(devicePath_);
  if (!opened) return port_result::kFailed;
  SetOpen(true);
  return port_result::kOk;
}

int ParallelPort::Close() {
  line_.Release();
  SetOpen(false);
  return 0;
}

int ParallelPort::DiscardInput() {
  if (!IsOpen()) return -1;
  return line_.DropPendingInput(kDiscardLimit) ? port_result::kOk : port_result::kFailed;
}

int ParallelPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return port_result::kFailed;
  io::TransferResult transfer{io::Transfer::kComplete, 0};
  const int result = line_.Read(buffer, length, timeoutMs, &transfer);
  // A time-out is silence, not a failure of the line.
  if (transfer.error != 0 && transfer.status != io::Transfer::kTimedOut) {
    SetLastError(transfer.error);
  }
  return PortResult(result);
}

int ParallelPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  SetLastWriteSent(0);
  if (!IsOpen()) return port_result::kFailed;
  io::TransferResult transfer{io::Transfer::kComplete, 0};
  const int result = line_.Write(data, length, timeoutMs, &transfer);
  SetLastWriteSent(transfer.count);
  if (transfer.error != 0) SetLastError(transfer.error);
  return PortResult(result);
}

}  // namespace pelcor
