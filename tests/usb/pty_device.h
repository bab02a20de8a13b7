#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelcor::test {

// A pseudo-terminal standing in for a printer's device node: the library
// opens SlavePath(), the test plays the printer on the master end. Both ends
// are raw, so bytes pass unchanged; the master is non-blocking. A slave
// descriptor stays open for the object's life, so the master sees no
// hang-up when the library closes its end.
class PtyDevice {
 public:
  PtyDevice();  // throws std::system_error when no pty can be had
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int SlaveFd() const { return slave_; }
  int MasterFd() const { return master_; }

  // Reads from the master until `count` bytes came or `timeout` passed.
  std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout) const;
  // What the master can read within `quiet` (for "nothing arrived" checks).
  std::vector<std::uint8_t> ReceiveAvailable(std::chrono::milliseconds quiet) const;
  // Bytes the printer sends to the host.
  void Send(const std::vector<std::uint8_t>& bytes) const;
  // Hangs the line up for everyone holding the slave.
  void CloseMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace pelcor::test
