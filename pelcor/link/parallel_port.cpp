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
  return PortResult(line_.Read(buffer, length, timeoutMs));
}

int ParallelPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  if (!IsOpen()) return port_result::kFailed;
  return PortResult(line_.Write(data, length, timeoutMs));
}

}  // namespace pelcor
