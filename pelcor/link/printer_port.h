#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelcor {

// How a port's or a line's last transfer (or opening) ended. Every name
// says one thing; LastResult tells them apart where the number a port
// function returns cannot (see ResultNumber).
enum class PortResult {
  kOk,              // done: opened, closed, dropped, or bytes moved
  kFailed,          // not open, did not open, or the line failed
  kTimedOut,        // the time ran out before the transfer was done
  kNothingMoved,    // serial and parallel ports: no byte moved, for any reason
  kWaitFailed,      // the wait for the device (poll) itself failed
  kPeerClosed,      // socket: the printer hung up, or the connection failed
  kNotStarted,      // parallel line: nothing open, or the first attempt failed
  kNothingArrived,  // serial line read: silence until the time-out
};

// The number a port function (and a line's) returns for `result` instead of
// a byte count. The one table of these numbers: callers compare the
// numbers, and some kinds give the same number for two results, as each
// kind's header says (a USB read that timed out and one that failed both
// give -1; LastResult tells which).
constexpr int ResultNumber(PortResult result) {
  switch (result) {
    case PortResult::kOk: return 0;
    case PortResult::kFailed: return -1;
    case PortResult::kTimedOut: return -1;
    case PortResult::kNothingMoved: return -2;
    case PortResult::kWaitFailed: return -2;
    case PortResult::kPeerClosed: return -2;
    case PortResult::kNotStarted: return -3;
    case PortResult::kNothingArrived: return -100;
  }
  return -1;
}

// One kind of link to a printer. The slot owns exactly one of these at a
// time; every export reaches the printer through it.
//
// Results follow one convention across kinds: Open 0 or -1, Close 0,
// Read/Write the byte count or a value of 0 or less when nothing moved.
// A port is driven by one caller at a time (its Link's lock sees to that),
// but while a link is watched its reading thread may read while a caller
// writes: a kind keeps nothing that a read and a write both change, but
// for the reasons and counts below, which are atomic.
// Time-outs are in milliseconds; each kind honours them as its header says.
//
// A line that is lost (a network printer closed or reset the connection, a
// serial line hung up, a USB printer went away) stays lost: network, serial
// and USB ports then fail every Write and ReadWithin with -1 at once, keep
// counting as open, and close at once; Close followed by Open reaches the
// printer afresh (a new lookup and connection, the serial path opened
// again, the USB search by ids run again). LineLost tells a lost line
// from a slow one; LastError says why.
class PrinterPort {
 public:
  PrinterPort() = default;
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;
  // Releases whatever the kind holds; an open line is closed first.
  virtual ~PrinterPort() = default;

  virtual int Open() = 0;
  virtual int Close() = 0;
  // Throws away input that the printer sent and nobody read.
  virtual int DiscardInput() = 0;
  virtual int Read(std::uint8_t* buffer, int length, int timeoutMs) = 0;
  virtual int Write(const std::uint8_t* data, int length, int timeoutMs) = 0;
  // What arrives within timeoutMs (0: one look): the count, 0 when nothing
  // came, -1 when the port failed or is not open. Kinds whose Read cannot
  // tell silence from failure are asked again until the time is up, and
  // their silence counts as nothing while the port stays open.
  virtual int ReadWithin(std::uint8_t* buffer, int length, int timeoutMs);

  bool IsOpen() const { return open_; }
  // How many bytes of the last Write went out before it ended (all of them
  // when it succeeded): what a caller reports as sent when a job failed
  // part-way. Each kind sets it in Write.
  int LastWriteSent() const { return lastWriteSent_; }
  // The system's error number of the last failure of this port (errno), 0
  // when none is known; kept so that a caller can say why. ETIMEDOUT: the
  // time ran out.
  int LastError() const { return lastError_; }
  // How the last Open, Read, ReadWithin or Write ended, by name: a Write
  // that returned -1 after the printer stopped taking bytes gives
  // kTimedOut, one whose line failed kFailed. Set by each kind.
  PortResult LastResult() const { return lastResult_.load(); }
  // Where the port leads, for messages: "/dev/usb/lp0", "127.0.0.1:9100".
  virtual std::string Where() const { return "the printer"; }
  // True from the moment the port knows its line is lost (see above) until
  // Close: nothing moves any more until Close and Open. A transfer that
  // merely ran out of time leaves it false. Kinds that cannot tell say false.
  virtual bool LineLost() const { return false; }

 protected:
  void SetOpen(bool open) { open_ = open; }
  void SetLastWriteSent(int count) { lastWriteSent_ = count; }
  // A failure of `action` ("write to", "open", "connect to") with the
  // system's error number: kept as LastResult and LastError, and recorded
  // with Where() for this thread's ZqLastError.
  void Failed(PortResult result, int error, std::string_view action);
  // How a call ended that failed for no reason of the system's, or did not
  // fail.
  void SetLastResult(PortResult result) { lastResult_ = result; }

 private:
  bool open_ = false;
  std::atomic<int> lastWriteSent_{0};
  std::atomic<int> lastError_{0};
  std::atomic<PortResult> lastResult_{PortResult::kOk};
};

}  // namespace pelcor
