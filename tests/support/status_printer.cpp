/*
 * Runs a scripted printer on one serving thread, which polls a wake pipe, the listening socket and
 * the client. Bytes read are appended to the record of the current connection, then scanned for
 * status requests; answers go out at once, or wait in a queue for the print delay and for the
 * printer not to be stopped. The test's calls and the serving thread share this state under one
 * mutex, which methods ending in Locked expect to be held already. The condition variable tells
 * waiting tests of progress, and the pipe makes the thread recompute its poll timeout.
 */
#include "support/status_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "escpos_bytes.h"

namespace pelcor::test {

namespace {

using Clock = std::chrono::steady_clock;
namespace gs = escpos::gs;

// Binds to port 0, so the system picks a free port, and reads it back with getsockname. Listening
// starts before the return, so a client can connect before the serving thread first accepts.
int ListenOnLoopback(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("listen");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Bit(true, 3) is 0x08; a false flag adds nothing, so results can be joined with |.
std::uint8_t Bit(bool on, int bit) { return on ? static_cast<std::uint8_t>(1u << bit) : 0; }

}  // namespace

StatusPrinter::StatusPrinter(Line line) : line_(line) {
  if (line == Line::kTcp) {
    listenFd_ = ListenOnLoopback(&port_);
  } else {
    pty_ = std::make_unique<PseudoTerminal>();
    clientFd_ = pty_->MasterFd();
    // A pty has no accept step, so its single record is made here and ConnectionCount() is 1 from
    // the start.
    received_.emplace_back();
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  wakeRead_ = ends[0];
  wakeWrite_ = ends[1];
  // Started last: Serve() uses the descriptors and the record set up above.
  server_ = std::thread([this] { Serve(); });
}

StatusPrinter::~StatusPrinter() {
  {
    std::lock_guard hold(mutex_);
    stop_ = true;
  }
  Wake();
  // The thread must have ended before its descriptors are closed, or it could poll numbers that
  // were reused.
  server_.join();
  // The pty's master is not closed here, as it was borrowed from pty_.
  if (line_ == Line::kTcp && clientFd_ >= 0) ::close(clientFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string StatusPrinter::Address() const {
  if (line_ == Line::kTcp) return "socket://127.0.0.1:" + std::to_string(port_);
  return "serial:" + pty_->SlavePath();
}

void StatusPrinter::Wake() const {
  const char one = 1;
  // A full pipe may refuse the byte, but then it is already readable and poll returns all the
  // same.
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &one, 1);
}

// ---- Settings and state

void StatusPrinter::SetAutomaticStatus(bool supported) {
  std::lock_guard hold(mutex_);
  automaticSupported_ = supported;
}

void StatusPrinter::SetPaperStatusReplies(bool answers) {
  std::lock_guard hold(mutex_);
  paperReplies_ = answers;
}

void StatusPrinter::SetRealTimeReplies(bool answers) {
  std::lock_guard hold(mutex_);
  realTimeReplies_ = answers;
}

void StatusPrinter::SetIdentity(std::string text) {
  std::lock_guard hold(mutex_);
  identity_ = std::move(text);
}

void StatusPrinter::SetPrintDelay(std::chrono::milliseconds delay) {
  std::lock_guard hold(mutex_);
  printDelay_ = delay;
}

// Setting the value it already has sends no block. After a real change the wake is needed because
// a stopped printer polls without a timeout, and queued answers would otherwise stay asleep when
// the stop ends.
#define PELCOR_STATE_SETTER(Name, member) \
  void StatusPrinter::Name(bool value) {  \
    {                                     \
      std::lock_guard hold(mutex_);       \
      if (member == value) return;        \
      member = value;                     \
      StateChangedLocked();               \
    }                                     \
    Wake();                               \
  }
PELCOR_STATE_SETTER(SetPaperEnd, paperEnd_)
PELCOR_STATE_SETTER(SetNearEnd, nearEnd_)
PELCOR_STATE_SETTER(SetCoverOpen, coverOpen_)
PELCOR_STATE_SETTER(SetOffline, offline_)
PELCOR_STATE_SETTER(SetDrawerHigh, drawerHigh_)
#undef PELCOR_STATE_SETTER

void StatusPrinter::PaperOutAfter(std::size_t bytes) {
  std::lock_guard hold(mutex_);
  paperOutAfter_ = bytes;
}

void StatusPrinter::CloseAfter(std::size_t bytes) {
  std::lock_guard hold(mutex_);
  closeAfter_ = bytes;
}

void StatusPrinter::Disconnect() {
  {
    std::unique_lock lock(mutex_);
    // A connection the client has made may not be accepted yet.
    changed_.wait_for(lock, std::chrono::seconds(2), [this] { return clientFd_ >= 0; });
    DropClientLocked();
    changed_.notify_all();
  }
  Wake();
}

void StatusPrinter::Send(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard hold(mutex_);
  SendLocked(bytes);
}

// ---- What it says

std::vector<std::uint8_t> StatusPrinter::BlockLocked() const {
  // Paper out or an open cover also reads as offline. With just the cover open the first byte is
  // 0x10 | 0x08 | 0x20 = 0x38; with both roll sensors set the third is 0x03 | 0x0C = 0x0F.
  const bool offline = offline_ || coverOpen_ || paperEnd_;
  return {static_cast<std::uint8_t>(0x10 | Bit(drawerHigh_, 2) | Bit(offline, 3) | Bit(coverOpen_, 5)), 0x00,
          static_cast<std::uint8_t>((nearEnd_ ? 0x03 : 0) | (paperEnd_ ? 0x0C : 0)), 0x00};
}

// The answers start from 0x12 and add state bits: with the paper out, n = 4 gives 0x12 | 0x60 =
// 0x72 and n = 2 gives 0x32.
std::uint8_t StatusPrinter::RealTimeStatusLocked(int n) const {
  const bool offline = offline_ || coverOpen_ || paperEnd_;
  switch (n) {
    case 1: return static_cast<std::uint8_t>(0x12 | Bit(drawerHigh_, 2) | Bit(offline, 3));
    case 2: return static_cast<std::uint8_t>(0x12 | Bit(coverOpen_, 2) | Bit(paperEnd_, 5));
    case 4: return static_cast<std::uint8_t>(0x12 | (nearEnd_ ? 0x0C : 0) | (paperEnd_ ? 0x60 : 0));
    default: return 0x12;
  }
}

std::vector<std::uint8_t> StatusPrinter::Block() const {
  std::lock_guard hold(mutex_);
  return BlockLocked();
}

std::uint8_t StatusPrinter::RealTimeStatus(int n) const {
  std::lock_guard hold(mutex_);
  return RealTimeStatusLocked(n);
}

std::vector<std::uint8_t> StatusPrinter::Received(std::size_t connection) const {
  std::lock_guard hold(mutex_);
  return connection < received_.size() ? received_[connection] : std::vector<std::uint8_t>{};
}

std::size_t StatusPrinter::ConnectionCount() const {
  std::lock_guard hold(mutex_);
  return received_.size();
}

std::size_t StatusPrinter::PaperStatusRequests() const {
  std::lock_guard hold(mutex_);
  return paperRequests_;
}

bool StatusPrinter::AutomaticStatusOn() const {
  std::lock_guard hold(mutex_);
  return automaticOn_;
}

bool StatusPrinter::WaitForReceived(std::size_t connection, std::size_t count,
                                    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return connection < received_.size() && received_[connection].size() >= count;
  });
}

bool StatusPrinter::WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

bool StatusPrinter::WaitUntilAutomaticStatus(bool on, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return automaticOn_ == on; });
}

// ---- Serving

void StatusPrinter::Serve() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Taken under the lock, as a client may come or go while poll runs. Poll skips negative
    // descriptors, so an absent listener or client needs no special case.
    pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {clientFd_, POLLIN, 0}};
    const int timeout = PollTimeoutLocked();
    lock.unlock();
    ::poll(fds, 3, timeout);
    lock.lock();
    if (fds[0].revents != 0) {
      char drain[64];
      while (::read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    if (fds[1].revents != 0) AcceptLocked();
    // The client may have been dropped during the poll or replaced by the accept just above; the
    // old events must not lead to a read on another descriptor.
    if (fds[2].fd >= 0 && fds[2].fd == clientFd_ && fds[2].revents != 0) ReadClientLocked();
    ReleaseDueLocked();
  }
}

int StatusPrinter::PollTimeoutLocked() const {
  // While stopped, due answers cannot leave, so a timeout of 0 would spin; the change of state
  // wakes the poll instead.
  if (pending_.empty() || StoppedLocked()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

void StatusPrinter::AcceptLocked() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  DropClientLocked();  // a new connection replaces the old one
  clientFd_ = fd;
  received_.emplace_back();
  parsed_ = 0;
  changed_.notify_all();
}

void StatusPrinter::DropClientLocked() {
  if (line_ != Line::kTcp || clientFd_ < 0) return;
  // At once, even while the serving thread still polls the descriptor.
  ::shutdown(clientFd_, SHUT_RDWR);
  ::close(clientFd_);
  clientFd_ = -1;
  // A new connection is a printer told nothing yet.
  automaticOn_ = false;
  // Answers queued for the old connection must not reach the next one.
  pending_.clear();
  heldPaperReplies_ = 0;
}

void StatusPrinter::ReadClientLocked() {
  std::uint8_t buffer[4096];
  const ssize_t got = ::read(clientFd_, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    DropClientLocked();
    changed_.notify_all();
    return;
  }
  std::vector<std::uint8_t>& record = received_.back();
  const std::size_t from = record.size();
  record.insert(record.end(), buffer, buffer + got);
  changed_.notify_all();
  // Checked after the chunk is recorded and before it is answered: with a limit of 10 and a chunk
  // of 64, the record keeps 64 bytes and none of that chunk's requests is answered. The limit
  // works once.
  if (closeAfter_ && record.size() >= *closeAfter_) {
    closeAfter_.reset();
    DropClientLocked();
    return;
  }
  AnswerLocked(from);
}

// Answers the requests that are whole, in the order they came; the roll
// ends at its byte.
void StatusPrinter::AnswerLocked(std::size_t from) {
  const std::vector<std::uint8_t>& bytes = received_.back();
  // Resumes at the first byte not yet settled, so a request split over two reads is found: after
  // 10 04 the scan stops at 0, and when 01 arrives it starts at 0 again.
  std::size_t i = std::min(parsed_, from);
  for (; i < bytes.size(); ++i) {
    // With a limit of 100, requests starting at bytes 0 to 99 see the old state. The test is >=
    // because skipping a request can jump over the exact index.
    if (paperOutAfter_ && i >= *paperOutAfter_) {
      paperOutAfter_.reset();
      paperEnd_ = true;
      StateChangedLocked();
    }
    if (i + 3 > bytes.size()) break;
    const std::uint8_t a = bytes[i], b = bytes[i + 1], n = bytes[i + 2];
    if (a == escpos::kDle && b == escpos::dle::kTransmitStatus) {
      if (realTimeReplies_ && n >= 1 && n <= 4) SendLocked({RealTimeStatusLocked(n)});
    } else if (a == escpos::kGs && b == gs::kAutomaticStatus) {
      if (!automaticSupported_) {
        i += 2;
        continue;
      }
      automaticOn_ = n != 0;
      changed_.notify_all();
      if (automaticOn_) SendLocked(BlockLocked());
    } else if (a == escpos::kGs && b == gs::kPaperSensorStatus) {
      ++paperRequests_;
      if (!paperReplies_) {
        i += 2;
        continue;
      }
      // Just a count is kept while stopped; StateChangedLocked() builds the answers when the stop
      // ends. Otherwise the sensor byte is fixed now, not when the delay is over.
      if (StoppedLocked()) {
        ++heldPaperReplies_;
      } else {
        pending_.push_back({Clock::now() + printDelay_, {static_cast<std::uint8_t>((nearEnd_ ? 0x03 : 0) |
                                                                                (paperEnd_ ? 0x0C : 0))}});
      }
    } else if (a == escpos::kGs && b == gs::kPrinterId) {
      if (!identity_.empty() && n >= 65 && n <= 69) {
        // An identity of "AB" goes out as 5F 41 42 00.
        std::vector<std::uint8_t> answer{0x5F};
        answer.insert(answer.end(), identity_.begin(), identity_.end());
        answer.push_back(0x00);
        SendLocked(answer);
      }
    } else {
      continue;
    }
    // Skips two bytes, and the loop's own step makes three, so an argument is never taken for the
    // start of a request.
    i += 2;
  }
  parsed_ = i;
}

void StatusPrinter::StateChangedLocked() {
  if (automaticOn_) SendLocked(BlockLocked());
  if (!StoppedLocked()) {
    // Printing goes on: what was held is answered once it has printed.
    for (; heldPaperReplies_ > 0; --heldPaperReplies_) {
      // The printer is not stopped here, so the paper is in and just the near-end bits can be set.
      pending_.push_back({Clock::now() + printDelay_, {static_cast<std::uint8_t>(nearEnd_ ? 0x03 : 0)}});
    }
  }
}

void StatusPrinter::ReleaseDueLocked() {
  if (StoppedLocked()) return;
  const auto now = Clock::now();
  // Stops at the first answer not yet due, so later ones never overtake it even if the delay was
  // shortened.
  while (!pending_.empty() && pending_.front().due <= now) {
    SendLocked(pending_.front().bytes);
    pending_.erase(pending_.begin());
  }
}

void StatusPrinter::SendLocked(const std::vector<std::uint8_t>& bytes) {
  if (clientFd_ < 0) return;
  std::size_t sent = 0;
  // Bounds the wait for a client that does not read: 1000 tries of at most 10 ms are about 10
  // seconds, with the mutex held throughout.
  for (int attempts = 0; sent < bytes.size() && attempts < 1000; ++attempts) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // process; a pty is no socket and needs write.
    const ssize_t n = line_ == Line::kTcp
                          ? ::send(clientFd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                          : ::write(clientFd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd out{clientFd_, POLLOUT, 0};
      ::poll(&out, 1, 10);
    } else {
      return;
    }
  }
}

}  // namespace pelcor::test
