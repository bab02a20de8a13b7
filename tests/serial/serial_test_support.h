#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/serial_line.h"
#include "link/serial_port.h"
#include "support/printer_simulator.h"

namespace pelcor::test {

using Bytes = std::vector<std::uint8_t>;
inline constexpr int kSimulatedCom = 3;

// Points PELCOR_COM<n> at a device for the life of the object.
class ComLineName {
 public:
  ComLineName(int comNumber, const std::string& device);
  ~ComLineName();
  ComLineName(const ComLineName&) = delete;
  ComLineName& operator=(const ComLineName&) = delete;

 private:
  std::string variable_;
};

// The serial port in the library's slot, or null.
SerialPort* SlotSerialPort();

// Waits until the CComm holds at least `count` received bytes.
bool WaitForBuffered(const CComm& comm, std::size_t count, std::chrono::milliseconds timeout);

// Bytes 0, 1, 2, ... wrapping at 251 so that a shifted copy never matches.
Bytes Pattern(std::size_t length, std::size_t start = 0);

// Milliseconds that `action` takes.
template <typename Action>
long long MillisecondsOf(Action&& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace pelcor::test
