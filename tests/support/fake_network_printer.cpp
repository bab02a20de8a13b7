/*
 * Plays a network printer on a loopback TCP port. One thread runs Serve, which polls a wake pipe,
 * the listener and the clients, accepts through AcceptOne and hands clients with input to
 * ReadFrom, which records the bytes, applies the scripted faults and then lets AnswerRequests
 * reply. The test's thread sets the behaviour and reads the records under mutex_, and changed_
 * wakes its waiting calls. UnansweredListener needs no thread: it fills its own accept queue so
 * that later connections hang.
 */
#include "support/fake_network_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace pelcor::test {

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket bound to 127.0.0.1 on an ephemeral port; its port in *port.
int BoundLoopbackSocket(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // Port 0 lets the kernel pick a free port; getsockname below tells which one it chose.
  sockaddr_in address = Loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

// Closes with a reset instead of an orderly end.
void Reset(int fd) {
  // Lingering switched on with a time of 0 makes close drop unsent data and send RST instead of
  // FIN.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

}  // namespace

FakeNetworkPrinter::FakeNetworkPrinter() {
  listenFd_ = BoundLoopbackSocket(&port_);
  if (::listen(listenFd_, 8) != 0) throw std::runtime_error("listen");
  int pipeEnds[2];
  // Neither end may block: Serve drains the pipe until a read fails, and Wake must not hang on a
  // full pipe.
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  wakeRead_ = pipeEnds[0];
  wakeWrite_ = pipeEnds[1];
  server_ = std::thread([this] { Serve(); });
}

FakeNetworkPrinter::~FakeNetworkPrinter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Wake();
  // The thread must be gone before the descriptors it polls are closed.
  server_.join();
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string FakeNetworkPrinter::Address() const {
  return "socket://127.0.0.1:" + std::to_string(port_);
}

void FakeNetworkPrinter::Wake() const {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

void FakeNetworkPrinter::Serve() {
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> watched{{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    bool reading;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      reading = reading_;
    }
    // Even with no events asked for, poll reports errors and hang-ups, so a client that resets is
    // noticed while reading is off.
    for (const Client& client : clients) watched.push_back({client.fd, static_cast<short>(reading ? POLLIN : 0), 0});
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
    if (watched[0].revents != 0) {
      char drain[64];
      while (::read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    if (watched[1].revents != 0) AcceptOne(clients);
    for (std::size_t i = 0; i < clients.size();) {
      // Slot i + 2 of watched belongs to client i, so both vectors must lose their entries
      // together. A client accepted in this pass has no slot yet: after two earlier clients
      // watched has 4 entries, and the new client 2 would need slot 4.
      const short events = watched.size() > i + 2 ? watched[i + 2].revents : short{0};
      if (events != 0 && !ReadFrom(clients[i])) {
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i + 2));
      } else {
        ++i;
      }
    }
  }
  for (const Client& client : clients) ::close(client.fd);
}

void FakeNetworkPrinter::AcceptOne(std::vector<Client>& clients) {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  std::lock_guard lock(mutex_);
  if (refuseSecond_ && !clients.empty()) {
    Reset(fd);
    return;
  }
  // Records are never removed, so a client's index stays valid when others leave, and a
  // connection's bytes can be read after its end.
  received_.emplace_back();
  clients.push_back({fd, received_.size() - 1, {}});
  changed_.notify_all();
}

bool FakeNetworkPrinter::ReadFrom(Client& client) {
  std::uint8_t buffer[4096];
  const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  std::unique_lock lock(mutex_);
  if (got <= 0) {
    // Only an orderly end counts as closed by the client; a reset gives a negative result and is
    // left out.
    if (got == 0) ++closedByClient_;
    ::close(client.fd);  // the printer closes its side once the client has
    changed_.notify_all();
    return false;
  }
  std::vector<std::uint8_t>& record = received_[client.index];
  record.insert(record.end(), buffer, buffer + got);
  client.unparsed.insert(client.unparsed.end(), buffer, buffer + got);
  const std::size_t total = record.size();
  changed_.notify_all();
  // The limits look at the connection's total after a whole read: with ResetAfter(10), reads of 6
  // and 8 bytes leave 14 on record. A connection dropped here gets no answer to requests in its
  // last read.
  if (resetAfter_ && total >= *resetAfter_) {
    Reset(client.fd);
    return false;
  }
  // Searches the whole record, not just the new bytes, so a sequence split over two reads is
  // found.
  const bool brought = closeOn_ && std::search(record.begin(), record.end(), closeOn_->begin(), closeOn_->end()) !=
                                       record.end();
  if ((closeAfter_ && total >= *closeAfter_) || brought) {
    ::close(client.fd);
    return false;
  }
  // AnswerRequests locks mutex_ itself, and one thread must not lock a std::mutex twice.
  lock.unlock();
  AnswerRequests(client);
  return true;
}

void FakeNetworkPrinter::AnswerRequests(Client& client) {
  std::vector<std::uint8_t> answer;
  std::vector<std::uint8_t>& bytes = client.unparsed;
  std::size_t at = 0;
  {
    std::lock_guard lock(mutex_);
    // A request may arrive in pieces, so up to two bytes at the end stay unparsed. For 10 04 01
    // 10, the match at 0 moves the position to 3, the loop stops, three bytes are erased and the
    // last 10 waits for its 04.
    for (; at + 3 <= bytes.size(); ++at) {
      if (bytes[at] == 0x10 && bytes[at + 1] == 0x04) {
        if (const auto value = statuses_[bytes[at + 2]]) answer.push_back(*value);
        at += 2;
      }
    }
  }
  // Keep a possible start of a request for the next read.
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  if (!answer.empty()) {
    // Without MSG_NOSIGNAL, sending to a client that has gone could end the test process with
    // SIGPIPE.
    [[maybe_unused]] const ssize_t sent = ::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
}

std::vector<std::uint8_t> FakeNetworkPrinter::Received(std::size_t connection) const {
  std::lock_guard lock(mutex_);
  return connection < received_.size() ? received_[connection] : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> FakeNetworkPrinter::Received() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> all;
  for (const auto& record : received_) all.insert(all.end(), record.begin(), record.end());
  return all;
}

std::size_t FakeNetworkPrinter::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::size_t FakeNetworkPrinter::ClosedByClientCount() const {
  std::lock_guard lock(mutex_);
  return closedByClient_;
}

bool FakeNetworkPrinter::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is checked before the first wait, so bytes that came earlier count; the result
  // is false if it still fails at the timeout.
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t total = 0;
    for (const auto& record : received_) total += record.size();
    return total >= count;
  });
}

bool FakeNetworkPrinter::WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void FakeNetworkPrinter::SetStatus(int n, std::optional<std::uint8_t> value) {
  std::lock_guard lock(mutex_);
  statuses_.at(static_cast<std::size_t>(n)) = value;
}

void FakeNetworkPrinter::RefuseSecondClient(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseSecond_ = refuse;
}

void FakeNetworkPrinter::ResetAfter(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  resetAfter_ = bytes;
}

void FakeNetworkPrinter::CloseOnReceiving(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  closeOn_ = bytes;
}

void FakeNetworkPrinter::CloseAfter(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  closeAfter_ = bytes;
}

void FakeNetworkPrinter::SetReading(bool reading) {
  {
    std::lock_guard lock(mutex_);
    reading_ = reading;
  }
  // The poll in Serve has no timeout and holds the old event mask, so it must be woken to pick up
  // the change.
  Wake();
}

UnansweredListener::UnansweredListener() {
  listenFd_ = BoundLoopbackSocket(&port_);
  // A backlog of 0 still queues one connection; the kernel drops the SYN
  // of any connection that comes while the queue is full.
  if (::listen(listenFd_, 0) != 0) throw std::runtime_error("listen");
  const sockaddr_in address = Loopback(port_);
  for (int attempt = 0; attempt < 16 && !full_; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    // Kept open until the destructor, since a connected filler holds its place in the queue.
    fillers_.push_back(fd);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result == 0) continue;
    if (errno != EINPROGRESS) break;
    // A connection that finds a place turns writable soon, and the loop tries another.
    pollfd entry{fd, POLLOUT, 0};
    full_ = ::poll(&entry, 1, 200) == 0;  // still pending: the queue is full
  }
}

UnansweredListener::~UnansweredListener() {
  for (int fd : fillers_) ::close(fd);
  ::close(listenFd_);
}

std::uint16_t ClosedLoopbackPort() {
  std::uint16_t port = 0;
  const int fd = BoundLoopbackSocket(&port);
  ::close(fd);  // bound but never listening, then released: connections are refused
  return port;
}

}  // namespace pelcor::test
