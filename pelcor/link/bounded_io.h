#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// Reads and writes on a non-blocking descriptor that never outlast the
// caller's time-out. Readiness is awaited with poll(); for drivers that do
// not implement poll (they report "ready" at once and then refuse the
// transfer with EAGAIN) short sleeps between attempts keep the wait bounded
// without spinning.
namespace pelcor::io {

// A point in time a transfer must not outlast. Negative time-outs count as 0:
// one attempt, no wait.
class Deadline {
 public:
  explicit Deadline(int timeoutMs);
  explicit Deadline(std::chrono::milliseconds timeout);
  // Milliseconds left, rounded up so that a wait does not end early; 0 once passed.
  int RemainingMs() const;
  bool Passed() const { return RemainingMs() == 0; }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Sleeps for `pause`, or until the deadline when that comes first: for
// conditions the system cannot wake anyone up for (a modem line, a queue
// that empties).
void PauseWithin(const Deadline& deadline, std::chrono::milliseconds pause);

enum class WaitResult { kReady, kTimedOut, kFailed };

// Waits until fd reports any of `events` (or an error or hang-up, which the
// next transfer then reports), or the deadline passes. kFailed when poll
// fails or the descriptor is not open.
WaitResult WaitForIo(int fd, short events, const Deadline& deadline);

// How a bounded transfer ended.
enum class Transfer {
  kComplete,       // read: the first bytes that came; write: every byte went
  kFailedAtStart,  // the very first attempt failed with an error other than EAGAIN
  kFailedLater,    // a later attempt failed, or a write made no progress
  kTimedOut,       // the deadline passed first
  kWaitFailed,     // the wait for readiness itself failed
};

struct TransferResult {
  Transfer status;
  int count;  // bytes moved before the transfer ended (for a read: the bytes read)
  // Why it ended short: the failing call's errno (kFailed..., kWaitFailed;
  // EBADF when poll() found the descriptor closed), ETIMEDOUT for
  // kTimedOut, 0 when it completed or a device took nothing without naming
  // an error.
  int error = 0;
};

// One read of up to `length` bytes: returns as soon as one read succeeds
// (a count of 0, end of input, counts as success).
TransferResult BoundedRead(int fd, std::uint8_t* buffer, int length, int timeoutMs);

// When a write counts as done.
enum class WriteEnd {
  kAccepted,  // the driver has taken every byte
  // ... and reports itself ready for more, i.e. it has also sent the last
  // block. The USB printer driver sends that block after write() returns
  // and cancels it when the device is closed, so a write that returned
  // early could lose its tail to a close that follows at once.
  kDrained,
};

// Writes all `length` bytes, continuing after partial writes until the
// deadline. kComplete only when every byte went out (and, for kDrained, the
// driver became ready again) in time.
TransferResult BoundedWrite(int fd, const std::uint8_t* data, int length, int timeoutMs,
                            WriteEnd end = WriteEnd::kAccepted);

// True when the other end has gone: poll() reports a hang-up or an error
// on fd right now. A read that returns 0 bytes is told apart by this from a
// zero-length message of a device that is still there.
bool HungUp(int fd);

// Reads and drops what `fd` holds right now, without waiting for more, up to
// `limit` bytes (a device that never stops sending cannot keep the caller
// here). False when a read fails with an error other than "nothing there";
// the end of input counts as nothing there.
bool DropPendingInput(int fd, std::size_t limit);

}  // namespace pelcor::io
