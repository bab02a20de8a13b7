#include "link/socket_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "link/bounded_io.h"
#include "link/last_error.h"
#include "link/name_lookup.h"

namespace pelcor {

namespace {

// Keep-alive: the first probe after 2 s of silence, then every 2 s, and the
// connection is dropped after 3 unanswered ones; data left unacknowledged
// for kUnacknowledgedLimitMs fails the connection whatever keep-alive says.
constexpr int kKeepIdleSeconds = 2;
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepCount = 3;

void SetOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

void TuneConnection(int fd) {
  SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
  SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
  SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount);
  SetOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, SocketPort::kUnacknowledgedLimitMs);
}

// Drops whatever has arrived, without waiting; false once the printer has
// closed its side or the connection failed.
bool DrainReceived(int fd) {
  std::uint8_t scratch[512];
  for (;;) {
    const ssize_t got = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// The printer's close is seen before any write: the system would accept
// the first write after it and lose it to the printer's reset.
bool PrinterClosedItsSide(int fd) {
  pollfd entry{fd, POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The connection's pending error, or `fallback` when it names none.
int PendingError(int fd, int fallback) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0) return fallback;
  return error;
}

}  // namespace

SocketPort::~SocketPort() { Close(); }

int SocketPort::Dead(int error, std::string_view action) {
  if (!dead_) Failed(PortResult::kPeerClosed, error, action);  // the first reason is the one that tells
  dead_ = true;
  return ResultNumber(PortResult::kFailed);
}

std::string SocketPort::Where() const {
  const bool bracketed = host_.find(':') != std::string::npos;
  return (bracketed ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

int SocketPort::ConnectTo(const addrinfo& candidate, int timeoutMs) {
  const int fd = ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          candidate.ai_protocol);
  if (fd < 0) {
    Failed(PortResult::kFailed, errno, "open a socket for");
    return -1;
  }
  TuneConnection(fd);
  int error = 0;
  if (::connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    error = errno;
  } else if (io::WaitForIo(fd, POLLOUT, io::Deadline(timeoutMs)) != io::WaitResult::kReady) {
    error = ETIMEDOUT;
  } else {
    error = PendingError(fd, 0);
  }
  if (error == 0) return fd;
  Failed(error == ETIMEDOUT ? PortResult::kTimedOut : PortResult::kFailed, error, "connect to");
  ::close(fd);
  return -1;
}

int SocketPort::Open() {
  if (IsOpen()) return 0;
  const io::Deadline deadline(connectTimeoutMs_);
  const LookupResult lookup = LookUpTcpAddresses(host_, port_, deadline);
  if (!lookup.addresses) {
    Failed(lookup.error == ETIMEDOUT ? PortResult::kTimedOut : PortResult::kFailed, lookup.error, "look up");
    return -1;
  }
  for (const addrinfo* a = lookup.addresses.get(); a != nullptr; a = a->ai_next) {
    if (deadline.Passed()) {
      Failed(PortResult::kTimedOut, ETIMEDOUT, "connect to");
      break;
    }
    fd_ = ConnectTo(*a, deadline.RemainingMs());
    if (fd_ >= 0) {
      dead_ = false;
      SetOpen(true);
      SetLastResult(PortResult::kOk);
      return 0;
    }
  }
  return -1;
}

int SocketPort::Close() {
  if (fd_ < 0) return 0;
  if (!dead_) {
    // FIN goes after the queued bytes. Unread input is drained first, and
    // the printer's own close is awaited, because closing with input
    // pending would reset the connection and the printer could drop the
    // end of the job. Its close or reset ends the wait at once.
    ::shutdown(fd_, SHUT_WR);
    const io::Deadline deadline(kCloseWaitMs);
    while (DrainReceived(fd_) && io::WaitForIo(fd_, POLLIN, deadline) == io::WaitResult::kReady) {
    }
  }
  ::close(fd_);
  fd_ = -1;
  dead_ = false;
  SetOpen(false);
  return 0;
}

int SocketPort::DiscardInput() {
  if (!IsOpen()) return -1;
  // A close or reset found here is reported by the next transfer.
  if (!dead_ && !DrainReceived(fd_)) Dead(PendingError(fd_, EPIPE), "read from");
  return 0;
}

int SocketPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  if (length <= 0) return dead_ ? -1 : 0;
  const io::Deadline deadline(timeoutMs);
  for (;;) {
    // On a dead connection too: what the printer sent before it closed is
    // still there to be read.
    const ssize_t got = ::recv(fd_, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (got > 0) {
      SetLastResult(PortResult::kOk);
      return static_cast<int>(got);
    }
    if (got == 0) return Dead(EPIPE, "read from");  // the printer closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Dead(errno, "read from");
    if (dead_) {
      RecordSystemFailure(LastError(), "read from", Where());
      SetLastResult(PortResult::kPeerClosed);
      return -1;
    }
    const io::WaitResult wait = io::WaitForIo(fd_, POLLIN, deadline);
    if (wait == io::WaitResult::kTimedOut) {
      SetLastResult(PortResult::kTimedOut);
      return 0;
    }
    if (wait == io::WaitResult::kFailed) return Dead(errno, "wait to read from");
  }
}

int SocketPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  const int got = ReadWithin(buffer, length, timeoutMs);
  if (got > 0) return got;
  return ResultNumber(got == 0 ? PortResult::kTimedOut : PortResult::kPeerClosed);
}

int SocketPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  SetLastWriteSent(0);
  if (!IsOpen() || dead_) {
    // A dead connection: its reason was recorded when it died, on the
    // thread that found it; this call says so again.
    if (dead_) RecordSystemFailure(LastError(), "write to", Where());
    SetLastResult(PortResult::kFailed);
    return -1;
  }
  if (PrinterClosedItsSide(fd_)) return Dead(PendingError(fd_, EPIPE), "write to");
  const io::Deadline deadline(timeoutMs);
  int sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd_, data + sent, static_cast<size_t>(length - sent),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
      SetLastWriteSent(sent);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Dead(errno, "write to");
    const io::WaitResult wait = io::WaitForIo(fd_, POLLOUT, deadline);
    if (wait == io::WaitResult::kTimedOut) {
      // The printer stopped reading; the connection lives on.
      Failed(PortResult::kTimedOut, ETIMEDOUT, "write to");
      return ResultNumber(PortResult::kTimedOut);
    }
    if (wait == io::WaitResult::kFailed) return Dead(errno, "wait to write to");
  }
  SetLastResult(PortResult::kOk);
  return sent;
}

}  // namespace pelcor
