/*
 * Gives the serial tests the port behind the process link and a 1 ms poll on a line's received
 * count.
 */
#include "serial_test_support.h"

#include <thread>

#include "link/process_link.h"

namespace pelcor::test {

// The cast gives null for a port of another kind too.
SerialPort* SlotSerialPort() { return dynamic_cast<SerialPort*>(ProcessLink().Port()); }

bool WaitForBuffered(const SerialLine& comm, std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (comm.ReceivedCount() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace pelcor::test
