/*
 * Brings in a printer's bytes through a port that one thread at a time reads, sorts them into
 * queues by kind and lets waiting calls take their answers there. A caller announces its request,
 * sends it, then waits; WaitUntil reads the port itself or sleeps while another thread does. Bytes
 * pass from ReadPortLocked through FeedLocked and the classifier to the Sorter, which fills the
 * shared received replies. One mutex guards that state and is let go during port calls, when the
 * reading flag keeps other threads off the port.
 */
#include "link/reply_reader.h"

#include <algorithm>

#include "escpos_bytes.h"

namespace pelcor {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One read takes at most this much; more simply stays for the next read.
constexpr int kReadPiece = 4096;
// A drop of unread input reads at most this much from a port that never
// stops sending.
constexpr std::size_t kLongestDiscard = 1 << 20;
// A port that answers "nothing" at once is looked at again this often by a
// wait that lasts its whole time.
constexpr milliseconds kQuickSilencePause{10};

template <typename Item>
void KeepNewest(std::deque<Item>& items, std::size_t kept) {
  while (items.size() > kept) items.pop_front();
}

}  // namespace

// Puts each sorted reply where its taker looks for it.
class ReplyReader::Sorter final : public ReplySink {
 public:
  explicit Sorter(ReceivedReplies& received) : received_(received) {}

  // Runs inside FeedLocked with the reader's lock held, so it changes the received replies
  // directly. The bytes sit in the classifier's buffers, which are reused, so what is kept is
  // copied.
  void OnReply(const Reply& reply) override {
    ReceivedReplies& r = received_;
    switch (reply.kind) {
      case ReplyKind::kAutomaticStatus: {
        StatusBlock block;
        std::copy_n(reply.bytes, block.bytes.size(), block.bytes.begin());
        block.number = ++r.blockCount;
        r.blocks.push_back(block);
        KeepNewest(r.blocks, ReceivedReplies::kKeptBlocks);
        return;
      }
      case ReplyKind::kRealTimeStatus: r.realTime.push_back(reply.bytes[0]); return;
      case ReplyKind::kPaperStatus:
        // Answers carry no number, so their order of arrival gives it: with 4 answered so far,
        // this byte becomes answer 5 and belongs to ticket 5.
        ++r.paperAnswered;
        r.paper.emplace_back(r.paperAnswered, reply.bytes[0]);
        KeepNewest(r.paper, ReceivedReplies::kKeptPaperReplies);
        return;
      case ReplyKind::kIdentityText:
        r.identity.emplace_back(std::string(reinterpret_cast<const char*>(reply.bytes), reply.size));
        return;
      case ReplyKind::kBadIdentity: r.identity.emplace_back(std::nullopt); return;
      case ReplyKind::kFlowControl:
        r.xoff = reply.bytes[0] == escpos::kXoff;
        ++r.flowControlCount;
        return;
      case ReplyKind::kOther: r.other.Append(reply.bytes, reply.size); return;
    }
  }

 private:
  ReceivedReplies& received_;
};

// ---- The port

void ReplyReader::Attach(PrinterPort* port, bool latchFailures) {
  std::lock_guard hold(mutex_);
  port_ = port;
  latchFailures_ = latchFailures;
  failed_ = false;
  failure_ = 0;
  // The printer at the other end has been told nothing on this connection.
  classifier_.Reset();
  automaticStatus_ = false;
  automaticStatusUntil_ = {};
  classifier_.SetFlowControl(flowWatched_);
  ReceivedReplies& r = received_;
  r.other.Clear();
  r.realTime.clear();
  r.identity.clear();
  // The blocks go but blockCount runs on, so numbers keep rising across connections and a position
  // a caller remembers still works with BlocksAfter.
  r.blocks.clear();
  // Requests still unanswered will never be: no ticket waits for them.
  r.paperAnswered = r.paperAsked;
  r.paper.clear();
  r.xoff = false;
  changed_.notify_all();
}

void ReplyReader::Park() {
  std::unique_lock lock(mutex_);
  // Set before waiting, so that MayReadLocked refuses new reads and the one in progress is the
  // last. That read may run for a caller's whole time-out, and Park blocks as long.
  parked_ = true;
  changed_.wait(lock, [this] { return !reading_; });
}

void ReplyReader::Unpark() {
  std::lock_guard hold(mutex_);
  parked_ = false;
  changed_.notify_all();
}

void ReplyReader::MarkLineFailed(int error) {
  std::lock_guard hold(mutex_);
  if (!latchFailures_) return;
  failed_ = true;
  failure_ = error;
  changed_.notify_all();
}

bool ReplyReader::LineFailed() const {
  std::lock_guard hold(mutex_);
  return failed_;
}

// A failure is recorded even when it is not latched, so this can be non-zero while LineFailed is
// false. Attach sets it back to 0.
int ReplyReader::LastFailure() const {
  std::lock_guard hold(mutex_);
  return failure_;
}

bool ReplyReader::LookForFailure() {
  std::unique_lock lock(mutex_);
  if (MayReadLocked()) ReadPortLocked(lock, 0, false, kReadPiece);
  return failed_;
}

// ---- The reading thread

void ReplyReader::BecomeReadingThread() {
  std::lock_guard hold(mutex_);
  readingThread_ = std::this_thread::get_id();
  readingThreadAway_ = false;
}

void ReplyReader::StopBeingReadingThread() {
  std::lock_guard hold(mutex_);
  readingThread_ = {};
  readingThreadAway_ = false;
  changed_.notify_all();
}

void ReplyReader::SetReadingThreadAway(bool away) {
  std::lock_guard hold(mutex_);
  readingThreadAway_ = away;
  changed_.notify_all();
}

void ReplyReader::Wake() {
  std::lock_guard hold(mutex_);
  changed_.notify_all();
}

// ---- Reading

bool ReplyReader::MayReadLocked() const {
  // A latched failure keeps the port unread until the next Attach. A default thread id means that
  // no reading thread is appointed, so whichever caller waits may read.
  if (port_ == nullptr || parked_ || reading_ || failed_) return false;
  const std::thread::id self = std::this_thread::get_id();
  return readingThread_ == std::thread::id{} || readingThread_ == self || readingThreadAway_;
}

// The grace period ends by the clock alone and nothing signals it, so the classifier's switch is
// worked out afresh before bytes are sorted.
void ReplyReader::UpdateAutomaticStatusLocked() {
  classifier_.SetAutomaticStatus(automaticStatus_ || Clock::now() < automaticStatusUntil_);
}

void ReplyReader::FeedLocked(const std::uint8_t* bytes, std::size_t size) {
  UpdateAutomaticStatusLocked();
  Sorter sorter(received_);
  classifier_.Feed(bytes, size, sorter);
}

// Needs the lock held and a yes from MayReadLocked. While the port is busy other threads can take
// replies, announce requests or sleep, so whatever was true before this call must be checked again
// after it.
int ReplyReader::ReadPortLocked(std::unique_lock<std::mutex>& lock, int timeoutMs, bool once, int length) {
  reading_ = true;
  PrinterPort* port = port_;
  lock.unlock();
  std::uint8_t piece[kReadPiece];
  const int wanted = std::clamp(length, 1, kReadPiece);
  int got = -1;
  int error = 0;
  try {
    got = once ? port->Read(piece, wanted, timeoutMs) : port->ReadWithin(piece, wanted, timeoutMs);
    if (got < 0) error = port->LastError();
  } catch (...) {
    // An exception counts as a failed read. Letting it out would leave reading_ set, and Park
    // would then wait without end.
    got = -1;
  }
  lock.lock();
  reading_ = false;
  changed_.notify_all();
  if (got > 0) {
    FeedLocked(piece, static_cast<std::size_t>(std::min(got, wanted)));
  } else if (got < 0 && !once) {
    // After a plain Read, -1 may be mere silence, so a failure is recorded here just for
    // ReadWithin.
    failure_ = error;
    if (latchFailures_) failed_ = true;
  }
  return got;
}

// The lock is let go around the hook because the mutex is not recursive: a hook that calls back
// into the reader would block on it. The error is copied first, as failure_ may change meanwhile.
ReplyWait ReplyReader::Failed(std::unique_lock<std::mutex>& lock) {
  const int error = failure_;
  lock.unlock();
  if (failureHook_) failureHook_(error);
  lock.lock();
  return ReplyWait::kLineFailed;
}

ReplyWait ReplyReader::WaitUntil(const io::Deadline& deadline, const Condition& ready, Patience patience) {
  std::unique_lock lock(mutex_);
  // Lets a deadline of 0 still have one look at the port before the wait times out.
  bool looked = false;
  for (;;) {
    // Checked ahead of the failure, so an answer that came in just before the line broke is still
    // delivered.
    if (ready(received_)) return ReplyWait::kArrived;
    if (failed_) return Failed(lock);
    if (port_ == nullptr) return ReplyWait::kTimedOut;
    const int left = deadline.RemainingMs();
    if (left == 0 && looked) return ReplyWait::kTimedOut;
    looked = true;
    if (!MayReadLocked()) {
      // Someone else reads: every delivery wakes this wait.
      changed_.wait_for(lock, milliseconds(std::min(left, kReadingThreadSliceMs)));
      continue;
    }
    const bool readingThread = readingThread_ == std::this_thread::get_id();
    // The reading thread works through 120 ms as reads of about 50, 50 and 20 ms, with a check for
    // Park between them; another caller makes one read of the full 120.
    const int slice = readingThread ? std::min(left, kReadingThreadSliceMs) : left;
    const auto start = Clock::now();
    const int got = ReadPortLocked(lock, slice, false, kReadPiece);
    if (got < 0) {
      if (ready(received_)) return ReplyWait::kArrived;
      return Failed(lock);
    }
    if (got > 0) continue;
    if (patience == Patience::kPortSays && !readingThread) {
      // The port had the whole time and says nothing came.
      return ready(received_) ? ReplyWait::kArrived : ReplyWait::kTimedOut;
    }
    // For a 50 ms slice, a port that is back in under 25 ms counts as quick. The pause is a wait
    // on the condition variable, so a delivery or Wake can end it early.
    if (Clock::now() - start < milliseconds(slice) / 2 && !deadline.Passed()) {
      // A port that answers "nothing" at once is not asked again at once.
      changed_.wait_for(lock, std::min(kQuickSilencePause, milliseconds(deadline.RemainingMs())));
    }
  }
}

// ---- Other bytes

int ReplyReader::TakeOtherLocked(std::uint8_t* buffer, int length) {
  return static_cast<int>(received_.other.Take(buffer, static_cast<std::size_t>(length)));
}

// Another caller may empty the queue between the end of the wait and the new lock, so the size is
// looked at again. Bytes that are there win over a failure.
int ReplyReader::ReadOther(std::uint8_t* buffer, int length, int timeoutMs) {
  const ReplyWait end = WaitUntil(
      io::Deadline(timeoutMs), [](const ReceivedReplies& r) { return r.other.Size() > 0; }, Patience::kPortSays);
  std::lock_guard hold(mutex_);
  if (received_.other.Size() > 0) return TakeOtherLocked(buffer, length);
  return end == ReplyWait::kLineFailed ? -1 : 0;
}

int ReplyReader::ReadOtherOnce(std::uint8_t* buffer, int length, int timeoutMs) {
  const auto hasOther = [](const ReceivedReplies& r) { return r.other.Size() > 0; };
  std::unique_lock lock(mutex_);
  if (received_.other.Size() > 0) return TakeOtherLocked(buffer, length);
  if (port_ == nullptr || failed_) return -1;
  if (!MayReadLocked()) {
    lock.unlock();
    WaitUntil(io::Deadline(timeoutMs), hasOther, Patience::kPortSays);
    lock.lock();
    // Silence reads as the port kinds' Read reports it: -1.
    return received_.other.Size() > 0 ? TakeOtherLocked(buffer, length) : -1;
  }
  const io::Deadline deadline(timeoutMs);
  const int got = ReadPortLocked(lock, timeoutMs, true, length);
  if (received_.other.Size() > 0) return TakeOtherLocked(buffer, length);
  if (got > 0) {
    // Everything that came was another call's: the rest of the time.
    lock.unlock();
    WaitUntil(deadline, hasOther, Patience::kPortSays);
    lock.lock();
    return received_.other.Size() > 0 ? TakeOtherLocked(buffer, length) : -1;
  }
  if (got < 0 && latchFailures_ && MayReadLocked()) {
    // Silence or a failure? One look without waiting tells a line that
    // comes back which it was.
    ReadPortLocked(lock, 0, false, length);
    if (failed_) Failed(lock);
    if (received_.other.Size() > 0) return TakeOtherLocked(buffer, length);
  }
  return got < 0 ? -1 : 0;
}

int ReplyReader::DiscardOther() {
  std::unique_lock lock(mutex_);
  // Run before and after the port is drained, because sorting the drained bytes can refill these
  // queues. Blocks and GS r answers are not touched and stay for their takers.
  const auto dropStale = [this] {
    received_.other.Clear();
    received_.realTime.clear();
    received_.identity.clear();
  };
  dropStale();
  if (port_ == nullptr || failed_) return -1;
  if (!MayReadLocked()) return 0;  // the reading thread keeps the port drained
  UpdateAutomaticStatusLocked();
  const bool protect = classifier_.AutomaticStatus() || flowWatched_ ||
                       received_.paperAnswered < received_.paperAsked;
  if (!protect) {
    // Nothing in the port can be anyone's: the port drops it unread.
    reading_ = true;
    PrinterPort* port = port_;
    lock.unlock();
    int result = -1;
    try {
      result = port->DiscardInput();
    } catch (...) {
      result = -1;
    }
    lock.lock();
    reading_ = false;
    changed_.notify_all();
    return result < 0 ? -1 : 0;
  }
  // A block or a GS r answer may be among it: sorted first, then dropped.
  for (std::size_t total = 0; total < kLongestDiscard;) {
    const int got = ReadPortLocked(lock, 0, false, kReadPiece);
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  dropStale();
  return failed_ ? -1 : 0;
}

// ---- Real-time status

void ReplyReader::ExpectRealTimeStatus() {
  std::lock_guard hold(mutex_);
  received_.realTime.clear();
  classifier_.ExpectRealTimeStatus();
}

std::optional<std::uint8_t> ReplyReader::TakeRealTimeStatus() {
  std::lock_guard hold(mutex_);
  if (received_.realTime.empty()) return std::nullopt;
  const std::uint8_t answer = received_.realTime.front();
  received_.realTime.pop_front();
  return answer;
}

void ReplyReader::ForgetRealTimeStatus() {
  std::lock_guard hold(mutex_);
  classifier_.ForgetRealTimeStatus();
}

ReplyWait ReplyReader::WaitRealTimeStatus(const io::Deadline& deadline, std::uint8_t& answer, Patience patience) {
  const ReplyWait end =
      WaitUntil(deadline, [](const ReceivedReplies& r) { return !r.realTime.empty(); }, patience);
  // Tried whatever the wait said, since an answer may have come just after it. Without one the
  // request is withdrawn from the classifier, so that a later byte is not taken for its answer.
  if (const auto taken = TakeRealTimeStatus()) {
    answer = *taken;
    return ReplyWait::kArrived;
  }
  ForgetRealTimeStatus();
  return end == ReplyWait::kArrived ? ReplyWait::kTimedOut : end;
}

ReplyWait ReplyReader::WaitRealTimeStatusOnce(int timeoutMs, std::uint8_t& answer) {
  std::unique_lock lock(mutex_);
  if (!MayReadLocked() || !received_.realTime.empty()) {
    lock.unlock();
    return WaitRealTimeStatus(io::Deadline(timeoutMs), answer);
  }
  const io::Deadline deadline(timeoutMs);
  // One byte, as the export always read: what follows stays in the port.
  const int got = ReadPortLocked(lock, timeoutMs, true, 1);
  // The byte that came may be something else, such as the start of an automatic block, so the
  // ordinary wait goes on with what is left of the same deadline.
  if (got > 0 || !received_.realTime.empty()) {
    lock.unlock();
    return WaitRealTimeStatus(deadline, answer);
  }
  // Given up before the extra look below, so what that look brings in no longer counts as this
  // request's answer.
  classifier_.ForgetRealTimeStatus();
  if (latchFailures_ && MayReadLocked()) {
    ReadPortLocked(lock, 0, false, kReadPiece);
    if (failed_) return Failed(lock);
  }
  return ReplyWait::kTimedOut;
}

// ---- Paper sensor status

std::uint64_t ReplyReader::ExpectPaperStatus() {
  std::lock_guard hold(mutex_);
  classifier_.ExpectPaperStatus();
  return ++received_.paperAsked;
}

void ReplyReader::WithdrawPaperStatus(std::uint64_t ticket) {
  std::lock_guard hold(mutex_);
  // Just the newest unanswered ticket can go, else later answers would get the wrong numbers. With
  // 5 and 6 open, withdrawing 5 does nothing, while withdrawing 6 makes 6 the next ticket again.
  if (ticket != received_.paperAsked || received_.paperAnswered >= ticket) return;
  --received_.paperAsked;
  classifier_.ForgetPaperStatus();
}

std::optional<std::uint8_t> ReplyReader::PaperStatusFor(std::uint64_t ticket) const {
  std::lock_guard hold(mutex_);
  // With 70 answers in on one connection, 7 to 70 are kept: ticket 71 gives nullopt, while ticket
  // 3 falls through to the 0 below.
  if (received_.paperAnswered < ticket) return std::nullopt;
  for (const auto& [number, answer] : received_.paper) {
    if (number == ticket) return answer;
  }
  return std::uint8_t{0};  // answered long ago: its byte is no longer kept
}

// ---- Identity

void ReplyReader::ExpectIdentityText() {
  std::lock_guard hold(mutex_);
  received_.identity.clear();
  classifier_.ExpectIdentityText();
}

void ReplyReader::ForgetIdentityText() {
  std::lock_guard hold(mutex_);
  classifier_.ForgetIdentityText();
}

ReplyWait ReplyReader::WaitIdentityText(const io::Deadline& deadline, std::string& text) {
  const ReplyWait end = WaitUntil(
      deadline, [](const ReceivedReplies& r) { return !r.identity.empty(); }, Patience::kPortSays);
  std::lock_guard hold(mutex_);
  if (received_.identity.empty()) {
    classifier_.ForgetIdentityText();
    return end == ReplyWait::kArrived ? ReplyWait::kTimedOut : end;
  }
  // The entry leaves the queue even when it is malformed, and text then stays as it was.
  std::optional<std::string> answer = std::move(received_.identity.front());
  received_.identity.pop_front();
  if (!answer) return ReplyWait::kMalformed;
  text = std::move(*answer);
  return ReplyWait::kArrived;
}

// ---- Automatic status and flow control

void ReplyReader::SetAutomaticStatus(bool on) {
  std::lock_guard hold(mutex_);
  // Starts at the change from on to off, so a repeated off does not lengthen the 500 ms.
  if (automaticStatus_ && !on) automaticStatusUntil_ = Clock::now() + kAutomaticStatusGrace;
  automaticStatus_ = on;
  UpdateAutomaticStatusLocked();
}

bool ReplyReader::AutomaticStatusOn() const {
  std::lock_guard hold(mutex_);
  return automaticStatus_;
}

void ReplyReader::SetFlowControlWatched(bool on) {
  std::lock_guard hold(mutex_);
  flowWatched_ = on;
  classifier_.SetFlowControl(on);
}

// With blocks 1 to 1030 received on one connection, 7 to 1030 are kept, so asking after 3 starts
// at 7. A gap like this shows that older blocks were dropped.
std::deque<StatusBlock> ReplyReader::BlocksAfter(std::uint64_t after) const {
  std::lock_guard hold(mutex_);
  std::deque<StatusBlock> newer;
  for (const StatusBlock& block : received_.blocks) {
    if (block.number > after) newer.push_back(block);
  }
  return newer;
}

std::uint64_t ReplyReader::BlockCount() const {
  std::lock_guard hold(mutex_);
  return received_.blockCount;
}

std::optional<StatusBlock> ReplyReader::LatestBlock() const {
  std::lock_guard hold(mutex_);
  if (received_.blocks.empty()) return std::nullopt;
  return received_.blocks.back();
}

}  // namespace pelcor
