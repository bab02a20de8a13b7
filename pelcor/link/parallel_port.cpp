#include "link/parallel_port.h"

namespace pelcor {

namespace {

constexpr int kDiscardLength = 100;
constexpr int kDiscardTimeoutMs = 100;

int PortResult(int lineResult) { return lineResult > 0 ? lineResult : -2; }

}  // namespace

int ParallelPort::Open() {
  if (IsOpen()) return 0;
  const bool opened = devicePath_.empty() ? line_.Open(lptNumber_) : line_.OpenPath(devicePath_);
  if (!opened) return -1;
  SetOpen(true);
  return 0;
}

int ParallelPort::Close() {
  line_.Release();
  SetOpen(false);
  return 0;
}

int ParallelPort::DiscardInput() {
  if (!IsOpen()) return -1;
  std::uint8_t scratch[kDiscardLength];
  line_.Read(scratch, kDiscardLength, kDiscardTimeoutMs);
  return 0;
}

int ParallelPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  return PortResult(line_.Read(buffer, length, timeoutMs));
}

int ParallelPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  return PortResult(line_.Write(data, length, timeoutMs));
}

}  // namespace pelcor
