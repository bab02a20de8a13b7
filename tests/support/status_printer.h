#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pseudo_terminal.h"

namespace pelcor::test {

// A printer that reports its state, scripted by the test, served on
// 127.0.0.1 (an ephemeral TCP port, one connection at a time) or on the
// master side of a pseudo-terminal. It answers, in the received stream:
//   10 04 n   DLE EOT n: the status byte of its state (unless silent)
//   1D 61 n   GS a n: with automatic status, n != 0 sends one block at once
//             and one more on every change of state; 0 stops them
//   1D 72 n   GS r n: the roll sensors, once everything before it has
//             "printed": after the print delay, and not while stopped (paper
//             out, cover open, offline), answered when the stop ends
//   1D 49 n   GS I 65..69: "_" identity NUL, when an identity is set
// It can run out of paper after a number of bytes of a connection, close
// the connection after a number of bytes, and send anything unasked.
class StatusPrinter {
 public:
  enum class Line { kTcp, kPty };

  explicit StatusPrinter(Line line);
  ~StatusPrinter();
  StatusPrinter(const StatusPrinter&) = delete;
  StatusPrinter& operator=(const StatusPrinter&) = delete;

  // "socket://127.0.0.1:PORT" or "serial:/dev/pts/N".
  std::string Address() const;

  // What it can do (both on by default).
  void SetAutomaticStatus(bool supported);
  void SetPaperStatusReplies(bool answers);
  void SetRealTimeReplies(bool answers);
  void SetIdentity(std::string text);
  // A GS r is answered this long after it came (the paper before it printing).
  void SetPrintDelay(std::chrono::milliseconds delay);

  // Its state; a change sends a block when automatic status is on.
  void SetPaperEnd(bool out);
  void SetNearEnd(bool nearEnd);
  void SetCoverOpen(bool open);
  void SetOffline(bool offline);
  void SetDrawerHigh(bool high);
  // The roll ends once a connection has brought this many bytes.
  void PaperOutAfter(std::size_t bytes);
  // The connection is closed once it has brought this many bytes.
  void CloseAfter(std::size_t bytes);
  // Closes the current connection now (TCP).
  void Disconnect();

  // Sends bytes unasked.
  void Send(const std::vector<std::uint8_t>& bytes);

  std::vector<std::uint8_t> Received(std::size_t connection) const;
  std::size_t ConnectionCount() const;
  std::size_t PaperStatusRequests() const;
  bool AutomaticStatusOn() const;
  // Waits until `count` bytes came on `connection`.
  bool WaitForReceived(std::size_t connection, std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitUntilAutomaticStatus(bool on, std::chrono::milliseconds timeout) const;

  // The bytes of its state: a block, and DLE EOT n's answer.
  std::vector<std::uint8_t> Block() const;
  std::uint8_t RealTimeStatus(int n) const;

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };

  void Serve();
  void Wake() const;
  void AcceptLocked();
  void ReadClientLocked();
  void AnswerLocked(std::size_t from);
  void StateChangedLocked();
  void SendLocked(const std::vector<std::uint8_t>& bytes);
  void ReleaseDueLocked();
  void DropClientLocked();
  bool StoppedLocked() const { return paperEnd_ || coverOpen_ || offline_; }
  std::vector<std::uint8_t> BlockLocked() const;
  std::uint8_t RealTimeStatusLocked(int n) const;
  int PollTimeoutLocked() const;

  Line line_;
  std::unique_ptr<PseudoTerminal> pty_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  int clientFd_ = -1;  // the connection, or the pty's master
  int wakeRead_ = -1;
  int wakeWrite_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  std::vector<std::vector<std::uint8_t>> received_;
  std::size_t parsed_ = 0;  // of the current connection's bytes
  bool automaticSupported_ = true;
  bool paperReplies_ = true;
  bool realTimeReplies_ = true;
  std::string identity_;
  std::chrono::milliseconds printDelay_{0};
  bool automaticOn_ = false;
  bool paperEnd_ = false;
  bool nearEnd_ = false;
  bool coverOpen_ = false;
  bool offline_ = false;
  bool drawerHigh_ = false;
  std::optional<std::size_t> paperOutAfter_;
  std::optional<std::size_t> closeAfter_;
  std::size_t paperRequests_ = 0;
  std::size_t heldPaperReplies_ = 0;  // GS r held back while stopped
  std::vector<Pending> pending_;      // answers not yet due, in order
  std::thread server_;
};

}  // namespace pelcor::test
