/*
 * Plays a printer on a pty master. One server thread polls the master together with a wake pipe,
 * adds incoming bytes to the record and to a parse buffer, matches requests there and passes the
 * answers, at once or through a queue of delayed ones, to an outbox written without blocking. Test
 * threads change the same state under mutex_, and write to the pipe where a poll already under way
 * must start over. Waiters on changed_ learn of received bytes, emptied queues and the hang-up.
 */
#include "support/printer_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "escpos_bytes.h"

namespace pelcor::test {
namespace {

using escpos::kDle;
using escpos::kGs;
using escpos::kXoff;
using escpos::kXon;
namespace dle = escpos::dle;
namespace gs = escpos::gs;

// Request shapes; -1 stands for "any byte".
struct RequestShape {
  // int rather than a byte type, so that -1 stays apart from 0xFF. Shorter shapes end in zeros,
  // which length keeps out of the comparison.
  std::array<int, 7> bytes;
  std::size_t length;
  bool bankOperation;  // byte 5 must be an operation 00 to 03
};
constexpr RequestShape kStatusRequest{{kDle, dle::kTransmitStatus, -1}, 3, false};
constexpr RequestShape kBankRequest{{kGs, gs::kExtended, gs::kExtendedSettingBank, 0x02, 0x00, -1, -1}, 7, true};
constexpr RequestShape kVersionRequest{{kGs, gs::kExtended, gs::kExtendedTransmitInfo, 0x02, 0x00, 0x00, 0x06}, 7, false};
constexpr RequestShape kNameRequest{{kGs, gs::kPrinterId, 0x43}, 3, false};
constexpr std::array<RequestShape, 4> kRequests{kStatusRequest, kBankRequest, kVersionRequest,
                                                kNameRequest};
constexpr std::size_t kBankOpIndex = 5;
constexpr std::size_t kBankValueIndex = 6;

// How far the bytes from `at` on agree with `shape`: the full length on a
// match, 0 when they are a proper prefix of it, -1 when they differ.
int Compare(const std::vector<std::uint8_t>& stream, std::size_t at, const RequestShape& shape) {
  const std::size_t available = stream.size() - at;
  const std::uint8_t* bytes = stream.data() + at;
  const std::size_t n = std::min(available, shape.length);
  for (std::size_t i = 0; i < n; ++i) {
    if (shape.bytes[i] >= 0 && shape.bytes[i] != bytes[i]) return -1;
  }
  // Checked only once byte 5 is there: 1D 28 42 02 00 may still become a request, but with 04 next
  // it is rejected at once.
  if (shape.bankOperation && n > kBankOpIndex && bytes[kBankOpIndex] > 0x03) return -1;
  return available >= shape.length ? static_cast<int>(shape.length) : 0;
}

}  // namespace

PrinterSimulator::PrinterSimulator() {
  statuses_.fill(std::uint8_t{0x00});
  banks_ = {std::uint8_t{0x00}, std::uint8_t{0x00}};
  bankAnswers_ = {true, true};
  int pipeFds[2];
  // Non-blocking at both ends: the drain loop in Serve ends when the pipe is empty, and WakeServer
  // cannot stall a caller that holds the lock.
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  server_ = std::thread([this] { Serve(); });
}

PrinterSimulator::~PrinterSimulator() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Without this a poll with no time-out would sleep on and join would not return; the pipe is
  // closed after the thread that reads it has ended.
  WakeServer();
  server_.join();
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

const std::string& PrinterSimulator::DevicePath() const { return pty_.SlavePath(); }

std::vector<std::uint8_t> PrinterSimulator::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t PrinterSimulator::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

bool PrinterSimulator::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void PrinterSimulator::ClearReceived() {
  std::lock_guard lock(mutex_);
  // pending_ stays, so a request half received before the clear is still completed and answered.
  received_.clear();
}

void PrinterSimulator::SetStatus(int n, std::optional<std::uint8_t> value) {
  std::lock_guard lock(mutex_);
  statuses_.at(static_cast<std::size_t>(n)) = value;
}

void PrinterSimulator::SetBank(int bank, std::optional<std::uint8_t> value) {
  std::lock_guard lock(mutex_);
  banks_.at(static_cast<std::size_t>(bank)) = value;
  // Kept apart from the value because a host write fills the bank again but must not bring its
  // answers back: after SetBank(0, nullopt) and a host write of 05, Bank(0) gives 05 and reads
  // stay unanswered.
  bankAnswers_.at(static_cast<std::size_t>(bank)) = value.has_value();
}

std::optional<std::uint8_t> PrinterSimulator::Bank(int bank) const {
  std::lock_guard lock(mutex_);
  return banks_.at(static_cast<std::size_t>(bank));
}

void PrinterSimulator::SetIdentityReplies(std::vector<std::uint8_t> versionReply,
                                          std::vector<std::uint8_t> nameReply) {
  std::lock_guard lock(mutex_);
  versionReply_ = std::move(versionReply);
  nameReply_ = std::move(nameReply);
}

void PrinterSimulator::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void PrinterSimulator::SetReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  replyDelay_ = delay;
}

bool PrinterSimulator::WaitForRepliesSent(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Also true before any request has come in, so wait for the request with WaitForReceived first;
  // by the time that sees the bytes, they have been parsed and their answers queued.
  return changed_.wait_for(lock, timeout, [&] { return delayed_.empty() && OutboxEmpty(); });
}

void PrinterSimulator::Send(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  // Goes round silent_ and the reply delay, so these bytes can overtake answers still in delayed_.
  Queue(bytes);
}

void PrinterSimulator::SendXoff() { Send({kXoff}); }
void PrinterSimulator::SendXon() { Send({kXon}); }

void PrinterSimulator::SetReading(bool reading) {
  {
    std::lock_guard lock(mutex_);
    reading_ = reading;
  }
  // A poll under way still watches the old set of events; it has to return for the switch to take
  // effect.
  WakeServer();
}

void PrinterSimulator::HangUp() {
  std::unique_lock lock(mutex_);
  if (hungUp_) return;
  hangUpRequested_ = true;
  WakeServer();
  changed_.wait(lock, [&] { return hungUp_; });
}

void PrinterSimulator::WakeServer() const {
  const std::uint8_t one = 1;
  // A full pipe already holds a wake-up; nothing is lost when this fails.
  [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &one, 1);
}

// The server thread: the only one that closes the master, so a poll never
// watches a descriptor that another thread has closed.
void PrinterSimulator::Serve() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (hangUpRequested_) {
      pty_.CloseMaster();
      outbox_.clear();
      outboxSent_ = 0;
      hungUp_ = true;
      changed_.notify_all();
    }
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {pty_.MasterFd(), 0, 0}};
    if (!hungUp_) {
      // POLLOUT only with bytes to write: an idle master is writable nearly all the time and would
      // turn the loop into a spin.
      fds[1].events = static_cast<short>((reading_ ? POLLIN : 0) | (OutboxEmpty() ? 0 : POLLOUT));
    }
    const int timeout = MillisecondsToNextReply();
    lock.unlock();
    ::poll(fds, 2, timeout);
    std::uint8_t drain[64];
    // Several wake-ups may fold into one pass: each follows the change it announces, and that
    // state is read afresh once the lock is back.
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    lock.lock();
    if (hungUp_ || stop_) continue;
    // Reading may have been switched off while poll waited: honour the
    // switch as it stands now, not as it stood when the wait began.
    if (reading_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReceiveFromMaster(lock);
    if (fds[1].revents & POLLOUT) FlushOutbox();
    QueueDueReplies();
  }
}

void PrinterSimulator::ReceiveFromMaster(std::unique_lock<std::mutex>& lock) {
  std::uint8_t chunk[4096];
  lock.unlock();
  const ssize_t got = ::read(pty_.MasterFd(), chunk, sizeof chunk);
  lock.lock();
  if (got <= 0) return;
  received_.insert(received_.end(), chunk, chunk + got);
  pending_.insert(pending_.end(), chunk, chunk + got);
  ParseRequests();
  changed_.notify_all();
}

// Skips bytes that start no request and keeps an unfinished one for the next read. With 41 10 04
// pending, 41 is dropped and 10 04 stays; when 01 arrives, the three bytes match and status 1 is
// looked up.
void PrinterSimulator::ParseRequests() {
  std::size_t at = 0;
  while (at < pending_.size()) {
    const int length = MatchRequest(at);
    if (length == 0) break;  // wait for the rest of a request
    if (length < 0) {
      ++at;
      continue;
    }
    Answer(at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

int PrinterSimulator::MatchRequest(std::size_t at) const {
  bool mayGrow = false;
  for (const RequestShape& shape : kRequests) {
    const int result = Compare(pending_, at, shape);
    if (result > 0) return result;
    if (result == 0) mayGrow = true;
  }
  return mayGrow ? 0 : -1;
}

void PrinterSimulator::Answer(std::size_t at, std::size_t requestLength) {
  const std::uint8_t* request = pending_.data() + at;
  if (request[0] == kDle) {
    const auto& status = statuses_[request[2]];
    if (status && !silent_) Reply({*status});
  } else if (request[1] == gs::kExtended && request[2] == gs::kExtendedSettingBank) {
    const std::uint8_t op = request[kBankOpIndex];
    // The low bit picks the bank and op <= 1 means write: 01 writes bank 1, 02 reads bank 0.
    // Writes count even while silent.
    const std::size_t bank = op & 0x01;
    if (op <= 0x01) {
      banks_[bank] = request[kBankValueIndex];
    } else if (bankAnswers_[bank] && banks_[bank] && !silent_) {
      Reply({*banks_[bank]});
    }
  } else if (requestLength == kVersionRequest.length) {
    if (!silent_) Reply(versionReply_);
  } else if (!silent_) {
    Reply(nameReply_);
  }
}

void PrinterSimulator::Reply(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return;
  if (replyDelay_.count() <= 0 && delayed_.empty()) {
    Queue(bytes);
    return;
  }
  // Behind an answer still waiting, a later one waits too: answers keep
  // their order.
  auto due = std::chrono::steady_clock::now() + replyDelay_;
  // Keeps delayed_ sorted when the delay shrinks: with an answer due at 500 ms, one made at 50 ms
  // with a delay of 100 moves from 150 to 500.
  if (!delayed_.empty()) due = std::max(due, delayed_.back().due);
  delayed_.push_back({due, bytes});
  WakeServer();
}

void PrinterSimulator::QueueDueReplies() {
  const auto now = std::chrono::steady_clock::now();
  std::size_t due = 0;
  while (due < delayed_.size() && delayed_[due].due <= now) Queue(delayed_[due++].bytes);
  if (due == 0) return;
  delayed_.erase(delayed_.begin(), delayed_.begin() + static_cast<std::ptrdiff_t>(due));
  changed_.notify_all();
}

int PrinterSimulator::MillisecondsToNextReply() const {
  if (delayed_.empty()) return -1;
  // Rounded up, since 0.4 ms cut to 0 would make poll return again and again before the answer is
  // due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(delayed_.front().due -
                                                                 std::chrono::steady_clock::now());
  // Overdue gives 0, not a negative value, which poll takes as no time limit. The cap just adds a
  // pass: 90 s waits 60000 ms, then the remaining 30000.
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
}

// Appends bytes for the host and writes what the pty takes now; the server
// thread writes the rest when the master becomes writable. Holds the lock.
void PrinterSimulator::Queue(const std::vector<std::uint8_t>& bytes) {
  if (hungUp_ || hangUpRequested_ || bytes.empty()) return;
  const bool wasEmpty = OutboxEmpty();
  outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
  if (wasEmpty) FlushOutbox();
  if (!OutboxEmpty()) WakeServer();
}

void PrinterSimulator::FlushOutbox() {
  while (outboxSent_ < outbox_.size()) {
    const ssize_t n =
        ::write(pty_.MasterFd(), outbox_.data() + outboxSent_, outbox_.size() - outboxSent_);
    if (n <= 0) break;
    outboxSent_ += static_cast<std::size_t>(n);
  }
  if (OutboxEmpty()) {
    outbox_.clear();
    outboxSent_ = 0;
    changed_.notify_all();  // WaitForRepliesSent
  } else if (outboxSent_ > outbox_.size() / 2) {
    // Of 10000 bytes, 4096 written leave the buffer as it is; at 8192 the written part goes and
    // 1808 remain.
    outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(outboxSent_));
    outboxSent_ = 0;
  }
}

}  // namespace pelcor::test
