/*
 * Plays the far end of a serial line by reading and writing the master side of a pseudo-terminal.
 * Receiving and sending both try the call first and poll when it cannot go on, so bytes already
 * waiting are taken even with a zero timeout.
 */
#include "support/pty_device.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pelcor::test {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point end) {
  // Rounds up, so 0.4 ms left still polls for 1 ms instead of ending the wait early.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::vector<std::uint8_t> PtyDevice::Receive(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
  std::vector<std::uint8_t> got;
  const auto end = Clock::now() + timeout;
  std::uint8_t chunk[65536];
  while (got.size() < count) {
    const ssize_t n = ::read(pty_.MasterFd(), chunk, sizeof chunk);
    if (n > 0) {
      // The whole chunk is kept, so the result can be longer than `count`.
      got.insert(got.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd entry{pty_.MasterFd(), POLLIN, 0};
    if (::poll(&entry, 1, MillisecondsLeft(end)) <= 0) break;
  }
  return got;
}

std::vector<std::uint8_t> PtyDevice::ReceiveAvailable(std::chrono::milliseconds window) const {
  // No vector reaches this size, so the deadline or a read error ends the loop.
  return Receive(static_cast<std::size_t>(-1), window);
}

void PtyDevice::Send(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(pty_.MasterFd(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "write to pty master");
    } else {
      pollfd entry{pty_.MasterFd(), POLLOUT, 0};
      ::poll(&entry, 1, 100);
    }
  }
}

}  // namespace pelcor::test
