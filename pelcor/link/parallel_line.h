#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/bounded_io.h"

namespace pelcor {

// The device of LPT line n: the one named by the environment variable
// PELCOR_LPT<n> when it is set and not empty, else /dev/lp<n-1>.
std::string LptDeviceName(int lptNumber);

// The open device of one LPT line. Opened shared (another program may hold
// the same line), non-blocking, and every transfer is bounded by the
// caller's time-out, whatever the driver offers.
class ParallelLine {
 public:
  ParallelLine() = default;
  ~ParallelLine() { Release(); }
  ParallelLine(const ParallelLine&) = delete;
  ParallelLine& operator=(const ParallelLine&) = delete;

  // Releases what the line holds, then opens LPT line n for reading and
  // writing. False, holding nothing, when the device does not open
  // (errno says why).
  bool Open(int lptNumber);
  // The same for a device named by its path.
  bool OpenPath(const std::string& devicePath);
  // Closes this process's descriptor and nothing else: no lock is held, and
  // a forked child that releases its copy leaves the parent's line as it is.
  void Release();
  bool IsHeld() const { return fd_ >= 0; }

  // Results of one transfer: the count when it completes (for a write: all
  // bytes, or those that went before the device ended it); 0 for a length
  // of 0 or less or a transfer that failed after waiting; -1 when the
  // time-out ran out; -2 when the wait failed; -3 when the transfer failed
  // to start. `transfer`, when given, receives how it ended: the bytes
  // moved and the error number (see io::TransferResult).
  int Read(std::uint8_t* buffer, int length, int timeoutMs, io::TransferResult* transfer = nullptr);
  int Write(const std::uint8_t* data, int length, int timeoutMs,
            io::TransferResult* transfer = nullptr);
  // Drops what the line holds now, up to `limit` bytes, without waiting;
  // false when the line is not held or the read fails.
  bool DropPendingInput(std::size_t limit);

 private:
  int fd_ = -1;
};

}  // namespace pelcor
