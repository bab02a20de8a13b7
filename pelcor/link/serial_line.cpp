#include "link/serial_line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "link/bounded_io.h"
#include "link/device_files.h"
#include "link/printer_port.h"
#include "link/serial_settings.h"

namespace pelcor {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWritePerByte{10};
constexpr milliseconds kWriteConstant{10000};
// How often a held-back write looks again at DSR and at the output queue.
constexpr milliseconds kLineCheckInterval{2};

// The worker runs one step above normal priority so that received bytes
// reach memory quickly; without the right to raise it, it runs as it is.
void RaiseThisThreadsPriority() {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, nice - 1);
}

}  // namespace

std::string SerialDevicePath(int comNumber) {
  return EnvironmentOr("PELCOR_COM" + std::to_string(comNumber),
                       "/dev/ttyS" + std::to_string(comNumber - 1));
}

SerialLine::SerialLine() {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("can't create event1 in CComm::CComm");
}

SerialLine::~SerialLine() {
  Close();
  ::close(wakeFd_);
}

milliseconds SerialLine::WriteDeadline(int length) {
  return kWritePerByte * std::max(length, 0) + kWriteConstant;
}

bool SerialLine::Open() {
  if (IsLineOpen()) Close();
  const std::string path = devicePath_.empty() ? SerialDevicePath(comNumber_) : devicePath_;
  // Exclusive use: a line that another program holds does not open.
  const int fd = OpenExclusive(path);
  if (fd < 0) return false;  // errno says why
  fd_ = fd;
  ownerPid_ = ::getpid();
  ::tcflush(fd_, TCIOFLUSH);
  ApplySettings();
  {
    std::lock_guard lock(mutex_);
    received_.Clear();
  }
  StartWorker();
  return true;
}

void SerialLine::ApplySettings() {
  int modemBits = 0;
  modemLines_ = ::ioctl(fd_, TIOCMGET, &modemBits) == 0;
  termios current{};
  if (::tcgetattr(fd_, &current) != 0) return;  // not a terminal: left as it is
  const std::optional<termios> wanted = LineSettings(current, speed_, flowMode_);
  // A speed the line cannot take still leaves no text-mode translation or
  // echo behind; only the speed and the flow settings stay as they were.
  const termios applied = wanted ? *wanted : RawLineSettings(current);
  ::tcsetattr(fd_, TCSANOW, &applied);
  if (!wanted || !modemLines_) return;
  const ModemLineChange change = ModemLinesFor(flowMode_);
  if (change.raise != 0) ::ioctl(fd_, TIOCMBIS, &change.raise);
  if (change.drop != 0) ::ioctl(fd_, TIOCMBIC, &change.drop);
}

void SerialLine::StartWorker() {
  DrainWakeUps();
  lineLostError_ = 0;
  stopRequest_ = false;
  workerEnded_ = false;
  workerReady_ = false;
  try {
    worker_ = std::thread([this, fd = fd_] { RunWorker(fd); });
  } catch (const std::system_error&) {
    workerEnded_ = true;
    Close();  // an unopened port must not keep the line locked
    throw std::runtime_error("CComm::Open can't create worker thread");
  }
  // Open returns once the worker runs at its priority, watching the line.
  workerReady_.wait(false);
}

void SerialLine::DrainWakeUps() {
  std::uint64_t count = 0;
  while (::read(wakeFd_, &count, sizeof count) > 0) {
  }
}

void SerialLine::StopWorker() {
  if (!worker_.joinable()) return;
  stopRequest_ = true;
  const std::uint64_t one = 1;
  // Cannot fail short of a counter overflow; the worker then wakes anyway.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  // The worker waits only in poll() on the wake-up descriptor and the line,
  // so it ends promptly: joining cannot hang.
  worker_.join();
}

void SerialLine::Close() {
  if (fd_ >= 0 && !OpenedByThisProcess()) {
    LetGoOfInheritedLine();
    return;
  }
  StopWorker();
  if (fd_ >= 0) {
    if (modemLines_) {
      const int dtr = TIOCM_DTR;
      ::ioctl(fd_, TIOCMBIC, &dtr);
    }
    // Only input is purged. Every write has waited until the line took its
    // bytes, and a write that timed out already dropped what it left unsent;
    // purging output here would throw away bytes still on their way (a
    // pseudo-terminal loses what its peer has not read yet).
    ::tcflush(fd_, TCIFLUSH);
    UnlockAndClose(fd_);
  }
  fd_ = -1;
  modemLines_ = false;
  std::lock_guard lock(mutex_);
  received_.Clear();
}

// The worker's thread was not copied into this process, and its mutex may
// have been copied locked: nothing here waits, locks or wakes anything. The
// line's lock belongs to the open file that the opener still holds, so
// closing this copy of the descriptor leaves it, and the line's queues and
// modem lines, as they are; flushing, unlocking or dropping DTR would reach
// the opener's line.
void SerialLine::LetGoOfInheritedLine() {
  // Detaching only marks the copied thread record as nobody's to join.
  if (worker_.joinable()) worker_.detach();
  ::close(fd_);
  fd_ = -1;
  modemLines_ = false;
}

void SerialLine::RunWorker(int lineFd) noexcept {
  RaiseThisThreadsPriority();
  workerReady_ = true;
  workerReady_.notify_one();
  try {
    bool watchLine = true;
    while (!stopRequest_) {
      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {watchLine ? lineFd : -1, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(milliseconds(10));
        continue;
      }
      if (stopRequest_) break;
      if (fds[1].revents != 0) watchLine = OnReceive(lineFd, fds[1].revents);
    }
  } catch (...) {
    // Out of memory while growing the buffer: the line stays open for
    // writing but receives nothing more until it is opened again.
  }
  workerEnded_ = true;
}

bool SerialLine::OnReceive(int lineFd, short events) {
  int waiting = 0;
  if (::ioctl(lineFd, FIONREAD, &waiting) != 0 || waiting < 1) waiting = 1;
  staging_.resize(std::max(staging_.size(), static_cast<std::size_t>(waiting)));
  const ssize_t got = ::read(lineFd, staging_.data(), static_cast<std::size_t>(waiting));
  if (got > 0) {
    Append(staging_.data(), static_cast<std::size_t>(got));
    return true;
  }
  const int error = got < 0 ? errno : 0;
  const bool nothingYet = got < 0 && (error == EAGAIN || error == EINTR);
  if (nothingYet && (events & (POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
  // End of file, EIO or a hang-up: the peer is gone. Watching the line any
  // longer would only make poll() report it again and again.
  OnLineLost(got < 0 && !nothingYet ? error : EIO);
  return false;
}

void SerialLine::OnLineLost(int error) {
  {
    // Under the lock, so that a Read between its check and its wait cannot
    // miss the wake-up.
    std::lock_guard lock(mutex_);
    lineLostError_ = error;
  }
  dataAvailable_.notify_all();
}

void SerialLine::Append(const std::uint8_t* bytes, std::size_t count) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = received_.Size() == 0;
    received_.Append(bytes, count);
  }
  if (wasEmpty) dataAvailable_.notify_all();
}

int SerialLine::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsLineOpen()) return ResultNumber(PortResult::kFailed);
  if (length <= 0) return 0;
  std::unique_lock lock(mutex_);
  // Bytes that came before a hang-up are still handed out, then the loss.
  const auto readable = [this] { return received_.Size() > 0 || lineLostError_ != 0; };
  if (timeoutMs < 0) {
    dataAvailable_.wait(lock, readable);
  } else if (!dataAvailable_.wait_for(lock, milliseconds(timeoutMs), readable)) {
    return ResultNumber(PortResult::kNothingArrived);
  }
  if (received_.Size() == 0) return ResultNumber(PortResult::kFailed);
  return static_cast<int>(received_.Take(buffer, static_cast<std::size_t>(length)));
}

bool SerialLine::DiscardReceived() {
  if (!IsLineOpen()) return false;
  // The driver's queue first: what it still holds would otherwise reach
  // memory after the memory was emptied.
  ::tcflush(fd_, TCIFLUSH);
  std::lock_guard lock(mutex_);
  received_.Clear();
  return true;
}

std::size_t SerialLine::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.Size();
}

std::size_t SerialLine::ReceiveCapacity() const {
  std::lock_guard lock(mutex_);
  return received_.Capacity();
}

bool SerialLine::Write(const std::uint8_t* data, int length, LineWriteOutcome* outcome) {
  LineWriteOutcome result;
  if (!IsLineOpen()) {
    result.error = EBADF;
  } else if (lineLostError_ != 0) {
    result.error = lineLostError_;  // nothing can go out: do not wait for it
  } else {
    result = Transmit(data, length);
  }
  if (outcome != nullptr) *outcome = result;
  return result.error == 0;
}

LineWriteOutcome SerialLine::Transmit(const std::uint8_t* data, int length) {
  const io::Deadline deadline(WriteDeadline(length));
  const auto total = static_cast<std::size_t>(std::max(length, 0));
  std::size_t taken = 0;
  int error = 0;
  while (error == 0 && taken < total) {
    if (!DsrAllowsOutput()) {
      error = WaitUntilWritable(deadline);
      continue;
    }
    const ssize_t n = ::write(fd_, data + taken, total - taken);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
    } else if (n == 0 || errno == EAGAIN || errno == EINTR) {
      error = WaitUntilWritable(deadline);
    } else {
      error = errno;  // EIO and the like: the line is gone
    }
  }
  if (error == 0) error = WaitUntilSent(deadline);
  if (error == 0) return {static_cast<int>(taken), 0};
  // What the line did not take in time must not go out with the next write.
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  ::tcflush(fd_, TCOFLUSH);
  const std::size_t dropped = std::min(taken, static_cast<std::size_t>(queued));
  return {static_cast<int>(taken - dropped), error};
}

// Mode DTR/DSR holds output back while the printer drops DSR, where the
// driver reports modem lines at all.
bool SerialLine::DsrAllowsOutput() const {
  if (flowMode_ != ZQ_FLOW_DTR_DSR || !modemLines_) return true;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) return true;
  return (bits & TIOCM_DSR) != 0;
}

int SerialLine::WaitUntilWritable(const io::Deadline& deadline) {
  if (deadline.Passed()) return ETIMEDOUT;
  if (!DsrAllowsOutput()) {
    // The driver has no wake-up for a modem line: look again shortly.
    io::PauseWithin(deadline, kLineCheckInterval);
    return 0;
  }
  // Once the time is up, the loop's next wait reports it; a hang-up wakes
  // the wait and the next write reports it.
  return io::WaitForIo(fd_, POLLOUT, deadline) == io::WaitResult::kFailed ? errno : 0;
}

// The driver's output queue (TIOCOUTQ) empties as the line sends; tcdrain
// is not used because it may wait forever under flow control. A line that
// hangs up meanwhile never empties it: that ends the wait at once.
int SerialLine::WaitUntilSent(const io::Deadline& deadline) {
  for (;;) {
    int queued = 0;
    const bool known = ::ioctl(fd_, TIOCOUTQ, &queued) == 0;
    if (io::HungUp(fd_)) return EIO;
    if (!known || queued <= 0) return 0;  // not a terminal: nothing to wait for
    if (deadline.Passed()) return ETIMEDOUT;
    io::PauseWithin(deadline, kLineCheckInterval);
  }
}

}  // namespace pelcor
