#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/serial_line.h"
#include "link/serial_port.h"
#include "support/byte_pattern.h"
#include "support/printer_simulator.h"
#include "support/scoped_env.h"
#include "support/simulated_com_line.h"

namespace pelcor::test {

using Bytes = std::vector<std::uint8_t>;
inline constexpr int kSimulatedCom = 3;

// The serial port in the library's slot, or null.
SerialPort* SlotSerialPort();

// Waits until the SerialLine holds at least `count` received bytes.
bool WaitForBuffered(const SerialLine& comm, std::size_t count, std::chrono::milliseconds timeout);

// Milliseconds that `action` takes.
template <typename Action>
long long MillisecondsOf(Action&& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace pelcor::test
