#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/bounded_io.h"
#include "pelcor.h"
#include "link/receive_queue.h"

namespace pelcor {

// The device that COM line `comNumber` opens: the one named by the
// environment variable PELCOR_COM<n> when it is set and not empty (a USB
// serial adapter, an rfcomm line, a pseudo-terminal), else /dev/ttyS<n-1>.
std::string SerialDevicePath(int comNumber);

// How a write on a serial line ended.
struct LineWriteOutcome {
  // The bytes the line took, less what was still queued in the driver when
  // the write failed (that part is dropped), where the driver says so.
  int sent = 0;
  // 0 when every byte went; ETIMEDOUT when the deadline passed first (the
  // line is alive: flow control or a printer that does not read held it
  // back); else the system's error number (EIO: the line has hung up).
  int error = 0;
};

// One serial line with a receive worker: a thread that moves every byte the
// line receives into a growing queue as soon as it arrives, so that Read
// takes bytes from memory and only waits when the buffer is empty. Writes go
// straight to the line and return once the line has sent them, bounded by a
// deadline of 10 ms per byte plus 10 s.
//
// Two threads touch a SerialLine: the owner (every public member) and the
// worker.
// They share the receive queue, under mutex_.
//
// A line that hangs up (a USB serial adapter unplugged, a Bluetooth link
// dropped, a pseudo-terminal whose master closed) stays hung up: the worker
// sees it at once, reads fail once the bytes received before are taken,
// writes fail without waiting, and only Close and Open (which opens the
// device path again, following a symbolic link anew) bring the line back.
//
// A line belongs to the process that opened it. A forked child inherits the
// descriptor, the lock's open file and the worker's memory but not the
// worker; when the child closes (exit() runs the library's at-exit close),
// it lets go of its own copies only and leaves the line, its lock, its
// queues and its modem lines to the parent.
class SerialLine {
 public:
  static constexpr std::size_t kInitialBufferSize = ReceiveQueue::kInitialCapacity;

  // Takes the receive buffer and the worker's wake-up descriptor. Throws
  // std::bad_alloc, or std::runtime_error "can't create event1 in
  // CComm::CComm" when the system refuses the descriptor (this message and
  // Open's keep the words of earlier versions, which programs match on).
  SerialLine();
  virtual ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  void SetComNumber(int comNumber) { comNumber_ = comNumber; }
  // A device to open instead of the COM number's (empty: the COM number's).
  void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
  void SetSpeed(int speed) { speed_ = speed; }
  // One of ZQ_FLOW_...; any other value means no flow control.
  void SetFlowMode(int flowMode) { flowMode_ = flowMode; }
  int ComNumber() const { return comNumber_; }
  int Speed() const { return speed_; }
  int FlowMode() const { return flowMode_; }

  // Opens the line exclusively, makes it raw 8N1 binary with the speed and
  // flow mode (an unknown speed keeps the line's speed and flow settings),
  // and starts the worker; an open line is closed first. False when the
  // device cannot be opened or another program holds it (errno says why:
  // EBUSY for another program). Throws std::runtime_error "CComm::Open
  // can't create worker thread" when the worker cannot be started (the line
  // is closed again before that).
  bool Open();
  // Stops the worker, drops DTR, purges both ways and closes the line; the
  // received bytes are lost. Does nothing when nothing is open. Called in
  // another process than the one that opened the line, it only closes that
  // process's copy of the descriptor.
  void Close();
  bool IsLineOpen() const { return fd_ >= 0; }

  // Takes up to `length` received bytes, oldest first, waiting up to
  // `timeoutMs` (negative: without limit) while none are there. -1 when the
  // line is not open, or has hung up and every byte received before it did
  // was taken; 0 for length 0; -100 when nothing arrived in time.
  int Read(std::uint8_t* buffer, int length, int timeoutMs);
  // Sends all bytes and waits until the line has transmitted them. False on
  // a line error, a hung-up line or when the deadline runs out; the unsent
  // rest is dropped. `outcome`, when given, says how much went and why not.
  bool Write(const std::uint8_t* data, int length, LineWriteOutcome* outcome = nullptr);
  // Drops every byte received and not yet read, in memory and in the
  // driver, without waiting for more. False when the line is not open.
  bool DiscardReceived();

  // Bytes received and not yet read; the receive queue's size (starts at
  // 1024 bytes, doubles when full, never shrinks while the object lives).
  std::size_t ReceivedCount() const;
  std::size_t ReceiveCapacity() const;
  // False while a worker is running on an open line.
  bool WorkerEnded() const { return workerEnded_.load(); }
  // The error number with which the open line hung up or failed (EIO for a
  // hang-up), 0 while it is up.
  int LineLostError() const { return lineLostError_.load(); }

  // How long a write of `length` bytes may take in all.
  static std::chrono::milliseconds WriteDeadline(int length);

 private:
  void ApplySettings();
  void StartWorker();
  void StopWorker();
  bool OpenedByThisProcess() const { return ownerPid_ == ::getpid(); }
  // Close in a process that did not open the line.
  void LetGoOfInheritedLine();
  void DrainWakeUps();
  void RunWorker(int lineFd) noexcept;
  // Moves what the line holds into the receive buffer; false once the line
  // has hung up or failed, so that the worker stops watching it.
  bool OnReceive(int lineFd, short events);
  // Marks the line lost and wakes a Read that waits for bytes.
  void OnLineLost(int error);
  void Append(const std::uint8_t* bytes, std::size_t count);
  // Sends on an open line that has not hung up.
  LineWriteOutcome Transmit(const std::uint8_t* data, int length);
  // These two: 0 to go on, else the error number that ends the write.
  int WaitUntilWritable(const io::Deadline& deadline);
  int WaitUntilSent(const io::Deadline& deadline);
  bool DsrAllowsOutput() const;

  int flowMode_ = ZQ_FLOW_NONE;
  int fd_ = -1;
  int speed_ = 9600;
  int comNumber_ = 1;
  std::string devicePath_;
  int wakeFd_ = -1;       // eventfd that Close writes to end the worker's wait
  bool modemLines_ = false;  // the driver reports DTR/DSR (a pty does not)
  pid_t ownerPid_ = 0;       // the process that opened the line

  std::thread worker_;
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> workerEnded_{true};
  std::atomic<bool> workerReady_{false};  // set by the worker once it runs
  std::atomic<int> lineLostError_{0};     // set by the worker, cleared by Open
  std::vector<std::uint8_t> staging_;  // worker-only: bytes on their way in

  mutable std::mutex mutex_;
  std::condition_variable dataAvailable_;
  ReceiveQueue received_;
};

}  // namespace pelcor
