#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "link/printer_port.h"

struct addrinfo;

namespace pelcor {

// A network printer that takes raw ESC/POS on a TCP port (9100 as a rule).
//
// Opening looks the host up and tries each of its addresses in turn with a
// non-blocking connect; the whole opening, lookup included, takes at most
// the connect time-out (see name_lookup.h for a name server that does not
// answer). The connection sends small commands at once (TCP_NODELAY), and
// keep-alive probes plus TCP_USER_TIMEOUT make a vanished printer fail a
// write within about ten seconds instead of never. No transfer raises
// SIGPIPE.
//
// A connection that the printer closed or reset, or that failed, is dead
// for good: every transfer on it fails (-1, or -2 for Read) without waiting,
// and the port still counts as open until Close. Close and Open then connect
// afresh, looking the name up again (the printer may have a new address).
// LineLost says so. LastError says why the last call failed: EPIPE when
// the printer closed its side, ECONNRESET when it reset the connection,
// ETIMEDOUT when the time-out passed first (with LineLost false the
// connection lives on: the printer did not take the bytes in time; with
// LineLost true the system's keep-alive found the printer vanished),
// ENXIO when the name has no address, else the system's error number.
//
// Closing sends what is queued, shuts down the sending side and waits, at
// most kCloseWaitMs, for the printer to close its side, so that the end of
// a job is not cut off and the next job does not run into this one. A dead
// connection is closed at once.
class SocketPort final : public PrinterPort {
 public:
  static constexpr int kCloseWaitMs = 2000;
  static constexpr int kUnacknowledgedLimitMs = 10000;

  SocketPort(std::string host, std::uint16_t port, int connectTimeoutMs)
      : host_(std::move(host)), port_(port), connectTimeoutMs_(connectTimeoutMs) {}
  ~SocketPort() override;

  // 0 once connected (at once when already open), -1 when the lookup or
  // every address fails, or the time-out passes first.
  int Open() override;
  // 0. Waits for the printer's close only while the connection is alive.
  int Close() override;
  // Drops what the printer sent and nobody read, without waiting: 0, or -1
  // when the port is not open.
  int DiscardInput() override;
  // The count read; -1 when nothing came within the time-out (as the other
  // kinds report silence to ZqReaddata), -2 when the printer closed the
  // connection or it failed, or the port is not open.
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  // The count read, 0 when nothing came within the time-out, -1 when the
  // connection is closed or failed, or the port is not open. Bytes that
  // came before the printer closed are returned first.
  int ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) override;
  // Every byte (length), or -1 when the connection fails or has failed,
  // the printer has closed its side, or the time-out passes first (the
  // printer stopped reading). LastWriteSent: the bytes the system took
  // before that (they may not all have reached the printer).
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;

  // The printer closed or reset the connection, or it failed.
  bool LineLost() const override { return dead_; }
  // "HOST:PORT" ("[::1]:9100" for a numeric IPv6 host).
  std::string Where() const override;

  // The connection's socket while open, else -1 (for tests of its options).
  int Descriptor() const { return fd_; }

 private:
  int ConnectTo(const addrinfo& candidate, int timeoutMs);
  // Marks the connection dead and keeps the system's reason (the first one
  // found, when it dies in stages) of the `action` that found it; returns -1.
  int Dead(int error, std::string_view action);

  std::string host_;
  std::uint16_t port_;
  int connectTimeoutMs_;
  int fd_ = -1;
  // Closed or reset by the printer, or failed; a read and a write may find
  // it at once.
  std::atomic<bool> dead_{false};
};

}  // namespace pelcor
