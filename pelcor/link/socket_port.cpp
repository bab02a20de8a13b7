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
#include <memory>
#include <string>

#include "link/bounded_io.h"

namespace pelcor {

namespace {

// Keep-alive: the first probe after 2 s of silence, then every 2 s, and the
// connection is dropped after 3 unanswered ones; data left unacknowledged
// for kUnacknowledgedLimitMs fails the connection whatever keep-alive says.
constexpr int kKeepIdleSeconds = 2;
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepCount = 3;

struct AddressListDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

AddressList Resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return nullptr;
  return AddressList(list);
}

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

}  // namespace

SocketPort::~SocketPort() { Close(); }

int SocketPort::ConnectTo(const addrinfo& candidate, int timeoutMs) {
  const int fd = ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          candidate.ai_protocol);
  if (fd < 0) return -1;
  TuneConnection(fd);
  if (::connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  const io::Deadline deadline(timeoutMs);
  if (io::WaitForIo(fd, POLLOUT, deadline) != io::WaitResult::kReady) {
    ::close(fd);
    return -1;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int SocketPort::Open() {
  if (IsOpen()) return 0;
  const io::Deadline deadline(connectTimeoutMs_);
  const AddressList addresses = Resolve(host_, port_);
  for (const addrinfo* a = addresses.get(); a != nullptr && !deadline.Passed(); a = a->ai_next) {
    fd_ = ConnectTo(*a, deadline.RemainingMs());
    if (fd_ >= 0) {
      SetOpen(true);
      return 0;
    }
  }
  return -1;
}

int SocketPort::Close() {
  if (fd_ < 0) return 0;
  // FIN goes after the queued bytes. Unread input is drained first, and the
  // printer's own close is awaited, because closing with input pending would
  // reset the connection and the printer could drop the end of the job.
  ::shutdown(fd_, SHUT_WR);
  const io::Deadline deadline(kCloseWaitMs);
  while (DrainReceived(fd_) && io::WaitForIo(fd_, POLLIN, deadline) == io::WaitResult::kReady) {
  }
  ::close(fd_);
  fd_ = -1;
  SetOpen(false);
  return 0;
}

int SocketPort::DiscardInput() {
  if (!IsOpen()) return -1;
  DrainReceived(fd_);
  return 0;
}

int SocketPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  if (length <= 0) return 0;
  const io::Deadline deadline(timeoutMs);
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return -1;  // the printer closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const io::WaitResult wait = io::WaitForIo(fd_, POLLIN, deadline);
    if (wait == io::WaitResult::kTimedOut) return 0;
    if (wait == io::WaitResult::kFailed) return -1;
  }
}

int SocketPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  const int got = ReadWithin(buffer, length, timeoutMs);
  if (got > 0) return got;
  return got == 0 ? port_result::kTimedOut : port_result::kPeerClosed;
}

int SocketPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  const io::Deadline deadline(timeoutMs);
  int sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd_, data + sent, static_cast<size_t>(length - sent),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (io::WaitForIo(fd_, POLLOUT, deadline) != io::WaitResult::kReady) return -1;
  }
  return sent;
}

}  // namespace pelcor
