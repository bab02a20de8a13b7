#pragma once

#include <atomic>
#include <cstdint>

namespace pelcor {

// What a port or a line returns instead of a byte count. Which of them a
// kind gives, and when, its header says; kinds differ in what they can tell
// apart, so some names share a value.
namespace port_result {
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;         // not open, did not open, or failed
inline constexpr int kTimedOut = -1;       // USB, parallel line, socket read
inline constexpr int kNothingMoved = -2;   // serial and parallel ports
inline constexpr int kWaitFailed = -2;     // USB, parallel line: poll() failed
inline constexpr int kPeerClosed = -2;     // socket read: hung up or failed
inline constexpr int kNotStarted = -3;     // parallel line: the first attempt failed
inline constexpr int kNothingArrived = -100;  // serial line read: silence
}  // namespace port_result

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
  // True from the moment the port knows its line is lost (see above) until
  // Close: nothing moves any more until Close and Open. A transfer that
  // merely ran out of time leaves it false. Kinds that cannot tell say false.
  virtual bool LineLost() const { return false; }

 protected:
  void SetOpen(bool open) { open_ = open; }
  void SetLastWriteSent(int count) { lastWriteSent_ = count; }
  void SetLastError(int error) { lastError_ = error; }

 private:
  bool open_ = false;
  std::atomic<int> lastWriteSent_{0};
  std::atomic<int> lastError_{0};
};

}  // namespace pelcor
