#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "link/printer_port.h"

struct addrinfo;

namespace pelcor {

// A network printer that takes raw ESC/POS on a TCP port (9100 as a rule).
//
// Opening resolves the host and tries each of its addresses in turn with a
// non-blocking connect; the whole opening takes at most the connect
// time-out (name resolution aside: the system resolver has no time-out of
// ours). The connection sends small commands at once (TCP_NODELAY), and
// keep-alive probes plus TCP_USER_TIMEOUT make a vanished printer fail a
// write within about ten seconds instead of never. No transfer raises
// SIGPIPE.
//
// Closing sends what is queued, shuts down the sending side and waits, at
// most kCloseWaitMs, for the printer to close its side, so that the end of
// a job is not cut off and the next job does not run into this one.
class SocketPort final : public PrinterPort {
 public:
  static constexpr int kCloseWaitMs = 2000;
  static constexpr int kUnacknowledgedLimitMs = 10000;

  SocketPort(std::string host, std::uint16_t port, int connectTimeoutMs)
      : host_(std::move(host)), port_(port), connectTimeoutMs_(connectTimeoutMs) {}
  ~SocketPort() override;

  // 0 once connected, -1 when no address accepts the connection in time.
  int Open() override;
  int Close() override;
  // Drops what the printer sent and nobody read, without waiting.
  int DiscardInput() override;
  // The count read; -1 when nothing came within the time-out (as the other
  // kinds report silence to ZqReaddata), -2 when the printer closed the
  // connection or it failed.
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  int ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) override;
  // Every byte, or -1 when the connection fails or the time-out passes
  // first (the printer stopped reading).
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;

  // The connection's socket while open, else -1 (for tests of its options).
  int Descriptor() const { return fd_; }

 private:
  int ConnectTo(const addrinfo& candidate, int timeoutMs);

  std::string host_;
  std::uint16_t port_;
  int connectTimeoutMs_;
  int fd_ = -1;
};

}  // namespace pelcor
