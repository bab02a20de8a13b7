#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/pseudo_terminal.h"

namespace pelcor::test {

// A pseudo-terminal standing in for a printer's device node: the library
// opens SlavePath(), the test plays the printer on the master end, reading
// what the library wrote and sending replies. Both ends are raw, so bytes
// pass unchanged.
class PtyDevice {
 public:
  PtyDevice() = default;  // throws std::system_error when no pty can be had

  const std::string& SlavePath() const { return pty_.SlavePath(); }
  int SlaveFd() const { return pty_.SlaveFd(); }

  // Reads from the master until `count` bytes came or `timeout` passed.
  std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout) const;
  // Everything the master can read during `window` (for "nothing arrived" checks).
  std::vector<std::uint8_t> ReceiveAvailable(std::chrono::milliseconds window) const;
  // Bytes the printer sends to the host.
  void Send(const std::vector<std::uint8_t>& bytes) const;
  // Hangs the line up for everyone holding the slave.
  void CloseMaster() { pty_.CloseMaster(); }

 private:
  PseudoTerminal pty_;
};

}  // namespace pelcor::test
