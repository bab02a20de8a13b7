#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelcor::test {

// A network printer on 127.0.0.1 and an ephemeral port, served by a thread
// of its own. It records the bytes of every connection separately, answers
// the real-time status request 10 04 n with the byte set for n (none by
// default: a printer that answers nothing), and misbehaves on request:
// turns a second client away while one is connected, resets or closes a
// connection after a number of bytes or once it brought given bytes, or
// stops reading. When a client
// closes its side, the printer closes its own, as printers do.
class FakeNetworkPrinter {
 public:
  FakeNetworkPrinter();
  ~FakeNetworkPrinter();
  FakeNetworkPrinter(const FakeNetworkPrinter&) = delete;
  FakeNetworkPrinter& operator=(const FakeNetworkPrinter&) = delete;

  std::uint16_t Port() const { return port_; }
  // "socket://127.0.0.1:PORT"
  std::string Address() const;

  // Bytes of connection i (counted from 0 in the order accepted), and all
  // connections' bytes back to back.
  std::vector<std::uint8_t> Received(std::size_t connection) const;
  std::vector<std::uint8_t> Received() const;
  std::size_t ConnectionCount() const;
  // Connections that the client has closed (end of input seen).
  std::size_t ClosedByClientCount() const;
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;

  void SetStatus(int n, std::optional<std::uint8_t> value);
  void RefuseSecondClient(bool refuse);
  // Once a connection has brought this many bytes: reset it (RST) / close it.
  void ResetAfter(std::size_t bytes);
  void CloseAfter(std::size_t bytes);
  // Once a connection has brought these bytes (anywhere in what it sent):
  // close it.
  void CloseOnReceiving(const std::string& bytes);
  // false: stop reading, so that the client's writes back up.
  void SetReading(bool reading);

 private:
  struct Client {
    int fd = -1;
    std::size_t index = 0;  // into received_
    std::vector<std::uint8_t> unparsed;
  };

  void Serve();
  void Wake() const;
  void AcceptOne(std::vector<Client>& clients);
  // false when the client is gone (closed, reset, or dropped on purpose).
  bool ReadFrom(Client& client);
  void AnswerRequests(Client& client);

  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> received_;
  std::size_t closedByClient_ = 0;
  std::array<std::optional<std::uint8_t>, 256> statuses_{};
  bool refuseSecond_ = false;
  std::optional<std::size_t> resetAfter_;
  std::optional<std::size_t> closeAfter_;
  std::optional<std::string> closeOn_;
  bool reading_ = true;
  bool stop_ = false;

  std::thread server_;
};

// A listener on 127.0.0.1 that never accepts and whose backlog is full:
// a new connection to it stays pending until the client gives up.
class UnansweredListener {
 public:
  UnansweredListener();
  ~UnansweredListener();
  UnansweredListener(const UnansweredListener&) = delete;
  UnansweredListener& operator=(const UnansweredListener&) = delete;

  std::uint16_t Port() const { return port_; }
  // False when the backlog could not be filled (the system accepted more
  // than expected): the listener then does not stand for a silent printer.
  bool Full() const { return full_; }

 private:
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  bool full_ = false;
  std::vector<int> fillers_;
};

// A loopback port on which nothing listens: connecting is refused.
std::uint16_t ClosedLoopbackPort();

}  // namespace pelcor::test
