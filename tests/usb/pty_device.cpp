/*
 * Moves bytes through the master end of a raw pseudo-terminal pair. Receive and Send both try the
 * transfer first and poll when nothing could be moved. Receive measures its polls against one
 * deadline, while Send waits in steps of 100 ms with no overall limit.
 */
#include "pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace pelcor::test {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 and poll does not give up early. A passed deadline gives 0,
// because poll takes a negative time-out as waiting without end.
int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyDevice::PtyDevice() {
  termios raw{};
  ::cfmakeraw(&raw);
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyDevice::~PtyDevice() {
  CloseMaster();
  ::close(slave_);
}

std::vector<std::uint8_t> PtyDevice::Receive(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
  std::vector<std::uint8_t> got;
  const auto end = Clock::now() + timeout;
  std::uint8_t chunk[65536];
  while (got.size() < count) {
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      // The whole chunk is kept, so the result can be longer than count: with count 2 and five
      // bytes waiting, all five are returned.
      got.insert(got.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd entry{master_, POLLIN, 0};
    if (::poll(&entry, 1, MillisecondsLeft(end)) <= 0) break;
  }
  return got;
}

std::vector<std::uint8_t> PtyDevice::ReceiveAvailable(std::chrono::milliseconds quiet) const {
  // The largest size_t is a count that is not reached, so the time-out or an error ends the loop;
  // quiet runs from the call and does not restart with each byte.
  return Receive(static_cast<std::size_t>(-1), quiet);
}

void PtyDevice::Send(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "write to pty master");
    } else {
      pollfd entry{master_, POLLOUT, 0};
      ::poll(&entry, 1, 100);
    }
  }
}

void PtyDevice::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // The -1 keeps the destructor from closing the same descriptor number twice.
  master_ = -1;
}

}  // namespace pelcor::test
