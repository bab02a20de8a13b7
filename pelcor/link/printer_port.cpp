/*
 * Records failures for the port and the calling thread, and supplies the default timed read, which
 * repeats Read until bytes arrive, the port closes or time runs out.
 */
#include "link/printer_port.h"

#include <chrono>

#include "link/last_error.h"

namespace pelcor {

void PrinterPort::Failed(PortResult result, int error, std::string_view action) {
  lastError_ = error;
  lastResult_ = result;
  RecordSystemFailure(error, action, Where());
}

int PrinterPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (!IsOpen()) return -1;
    // Rounding up turns 0.4 ms into 1, so Read still waits before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    const int got = Read(buffer, length, left > 0 ? static_cast<int>(left) : 0);
    if (got > 0) return got;
    if (Clock::now() >= end) return IsOpen() ? 0 : -1;
  }
}

}  // namespace pelcor
