#include "link/bounded_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace pelcor::io {

namespace {

using Clock = std::chrono::steady_clock;

// Between attempts on a driver whose poll() says "ready" but whose transfer
// still answers EAGAIN. Short enough not to slow a printer down, long
// enough not to burn a core for a whole 20-second write.
constexpr std::chrono::milliseconds kRetryPause{5};

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// After an EAGAIN: waits for readiness. Returns true to try the transfer
// again, false with `ending` set when the transfer is over.
bool AwaitNextAttempt(int fd, short events, const Deadline& deadline, bool waitedBefore,
                      Transfer& ending) {
  if (waitedBefore) {
    // poll() said ready, yet nothing moved: the driver does not poll.
    if (deadline.Passed()) {
      ending = Transfer::kTimedOut;
      return false;
    }
    PauseWithin(deadline, kRetryPause);
  }
  switch (WaitForIo(fd, events, deadline)) {
    case WaitResult::kReady:
      return true;
    case WaitResult::kTimedOut:
      ending = Transfer::kTimedOut;
      return false;
    case WaitResult::kFailed:
      break;
  }
  ending = Transfer::kWaitFailed;
  return false;
}

// The error number that goes with a transfer ending in a wait: the wait's
// own when it failed (WaitForIo leaves it in errno), else the time-out.
int WaitEndingError(Transfer ending) {
  if (ending == Transfer::kTimedOut) return ETIMEDOUT;
  return errno != 0 ? errno : EBADF;
}

}  // namespace

Deadline::Deadline(int timeoutMs) : Deadline(std::chrono::milliseconds(timeoutMs)) {}

Deadline::Deadline(std::chrono::milliseconds timeout)
    : end_(Clock::now() + std::max(timeout, std::chrono::milliseconds::zero())) {}

int Deadline::RemainingMs() const {
  const auto left = end_ - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

void PauseWithin(const Deadline& deadline, std::chrono::milliseconds pause) {
  const auto left = std::chrono::milliseconds(deadline.RemainingMs());
  const auto sleep = std::min(pause, left);
  if (sleep > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(sleep);
}

WaitResult WaitForIo(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, deadline.RemainingMs());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kFailed;
    }
    if (ready == 0) return WaitResult::kTimedOut;
    if ((entry.revents & POLLNVAL) != 0) {
      errno = EBADF;  // so that callers can say why, as for a failed poll()
      return WaitResult::kFailed;
    }
    return WaitResult::kReady;
  }
}

TransferResult BoundedRead(int fd, std::uint8_t* buffer, int length, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  bool waited = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, static_cast<size_t>(length));
    if (got >= 0) return {Transfer::kComplete, static_cast<int>(got)};
    const int error = errno;
    if (error == EINTR) continue;
    if (!WouldBlock(error)) {
      return {waited ? Transfer::kFailedLater : Transfer::kFailedAtStart, 0, error};
    }
    Transfer ending{};
    if (!AwaitNextAttempt(fd, POLLIN, deadline, waited, ending)) {
      return {ending, 0, WaitEndingError(ending)};
    }
    waited = true;
  }
}

TransferResult BoundedWrite(int fd, const std::uint8_t* data, int length, int timeoutMs,
                            WriteEnd end) {
  const Deadline deadline(timeoutMs);
  int done = 0;
  bool started = false;
  bool waited = false;  // since the last progress
  while (done < length) {
    const ssize_t put = ::write(fd, data + done, static_cast<size_t>(length - done));
    if (put > 0) {
      done += static_cast<int>(put);
      started = true;
      waited = false;
      continue;
    }
    // A device that takes nothing without naming an error has ended the
    // write; asking again would only spin.
    if (put == 0) return {Transfer::kFailedLater, done};
    const int error = errno;
    if (error == EINTR) continue;
    if (!WouldBlock(error)) {
      return {started ? Transfer::kFailedLater : Transfer::kFailedAtStart, done, error};
    }
    started = true;
    Transfer ending{};
    if (!AwaitNextAttempt(fd, POLLOUT, deadline, waited, ending)) {
      return {ending, done, WaitEndingError(ending)};
    }
    waited = true;
  }
  if (end == WriteEnd::kDrained) {
    switch (WaitForIo(fd, POLLOUT, deadline)) {
      case WaitResult::kReady:
        break;
      case WaitResult::kTimedOut:
        return {Transfer::kTimedOut, done, ETIMEDOUT};
      case WaitResult::kFailed:
        return {Transfer::kWaitFailed, done, WaitEndingError(Transfer::kWaitFailed)};
    }
  }
  return {Transfer::kComplete, done};
}

bool HungUp(int fd) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool DropPendingInput(int fd, std::size_t limit) {
  std::uint8_t scratch[4096];
  std::size_t dropped = 0;
  while (dropped < limit) {
    const ssize_t got = ::read(fd, scratch, std::min(sizeof scratch, limit - dropped));
    if (got > 0) {
      dropped += static_cast<std::size_t>(got);
    } else if (got == 0 || WouldBlock(errno)) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace pelcor::io
