#include "link/parallel_port.h"

#include <cerrno>
#include <cstddef>

namespace pelcor {

namespace {

// More than any reply a printer gives; bounds a discard on a line that
// keeps sending.
constexpr std::size_t kDiscardLimit = 1 << 20;

// Every way a transfer can move nothing reads as one result here; the
// port's LastResult keeps which it was.
int CountOrNothingMoved(int lineResult) {
  return lineResult > 0 ? lineResult : ResultNumber(PortResult::kNothingMoved);
}

// How a line's transfer ended, by name.
PortResult NamedEnd(const io::TransferResult& transfer) {
  switch (transfer.status) {
    case io::Transfer::kComplete: return PortResult::kOk;
    case io::Transfer::kTimedOut: return PortResult::kTimedOut;
    case io::Transfer::kWaitFailed: return PortResult::kWaitFailed;
    case io::Transfer::kFailedAtStart: return PortResult::kNotStarted;
    case io::Transfer::kFailedLater: break;
  }
  return PortResult::kFailed;
}

}  // namespace

int ParallelPort::Open() {
  if (IsOpen()) return 0;
  const bool opened = devicePath_.empty() ? line_.Open(lptNumber_) : line_.OpenPath(devicePath_);
  if (!opened) {
    Failed(PortResult::kFailed, errno, "open");
    return ResultNumber(PortResult::kFailed);
  }
  SetOpen(true);
  SetLastResult(PortResult::kOk);
  return ResultNumber(PortResult::kOk);
}

int ParallelPort::Close() {
  line_.Release();
  SetOpen(false);
  return 0;
}

int ParallelPort::DiscardInput() {
  if (!IsOpen()) return -1;
  return ResultNumber(line_.DropPendingInput(kDiscardLimit) ? PortResult::kOk : PortResult::kFailed);
}

int ParallelPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return ResultNumber(PortResult::kFailed);
  io::TransferResult transfer{io::Transfer::kComplete, 0};
  const int result = line_.Read(buffer, length, timeoutMs, &transfer);
  // A time-out is silence, not a failure of the line.
  if (transfer.error != 0 && transfer.status != io::Transfer::kTimedOut) {
    Failed(NamedEnd(transfer), transfer.error, "read from");
  } else {
    SetLastResult(result > 0 ? PortResult::kOk : NamedEnd(transfer));
  }
  return CountOrNothingMoved(result);
}

int ParallelPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  SetLastWriteSent(0);
  if (!IsOpen()) return ResultNumber(PortResult::kFailed);
  io::TransferResult transfer{io::Transfer::kComplete, 0};
  const int result = line_.Write(data, length, timeoutMs, &transfer);
  SetLastWriteSent(transfer.count);
  if (transfer.error != 0) {
    Failed(NamedEnd(transfer), transfer.error, "write to");
  } else {
    SetLastResult(NamedEnd(transfer));
  }
  return CountOrNothingMoved(result);
}

std::string ParallelPort::Where() const {
  return devicePath_.empty() ? LptDeviceName(lptNumber_) : devicePath_;
}

}  // namespace pelcor
