#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "link/bounded_io.h"
#include "link/printer_port.h"
#include "link/receive_queue.h"
#include "link/reply_classifier.h"

namespace pelcor {

// An automatic status block as it came, numbered 1, 2, 3 ... on the link.
struct StatusBlock {
  std::array<std::uint8_t, ReplyClassifier::kBlockSize> bytes{};
  std::uint64_t number = 0;
};

// What the reader has received and not yet handed out, sorted. A wait's
// condition looks at it (under the reader's lock).
struct ReceivedReplies {
  static constexpr std::size_t kKeptBlocks = 1024;
  static constexpr std::size_t kKeptPaperReplies = 64;

  ReceiveQueue other;                 // for ZqReadLink and ZqReaddata, in order
  std::deque<std::uint8_t> realTime;  // DLE EOT answers not yet taken
  // GS r answers by number: the n-th answer is the n-th request's.
  std::deque<std::pair<std::uint64_t, std::uint8_t>> paper;
  std::uint64_t paperAsked = 0;
  std::uint64_t paperAnswered = 0;
  // GS I texts; nullopt: an answer not in the form.
  std::deque<std::optional<std::string>> identity;
  std::deque<StatusBlock> blocks;  // the newest kKeptBlocks
  std::uint64_t blockCount = 0;
  bool xoff = false;               // the last flow-control byte was XOFF
  std::uint64_t flowControlCount = 0;
};

// How a wait for the printer ended.
enum class ReplyWait {
  kArrived,     // the condition holds
  kTimedOut,    // the time ran out, or the port said nothing more is coming
  kLineFailed,  // the port failed (see LastFailure)
  kMalformed,   // an identity answer came that is not in the form
};

// The one reader of a link's port: everything the printer sends comes in
// here, is sorted by a ReplyClassifier and waits, by kind, for the call
// that asked for it, so that no call takes another's bytes.
//
// Who reads the port: whoever waits. A waiting caller reads it itself
// (lending the reader its own time-out) unless someone else is reading;
// then it waits on a condition variable that every delivery wakes. While a
// link is watched, the watch's thread is the link's reading thread: callers
// then only wait, except while that thread is away (in a callback, or the
// line is down), so that a callback's own call on the link can still be
// answered. Park() keeps everyone from the port (around closing and opening
// it again).
//
// Thread safety: every member may be called from any thread; the link's
// lock keeps callers apart, the reader's own lock its state.
class ReplyReader {
 public:
  // How long the link's reading thread reads at a time, so that it notices
  // being parked or stopped.
  static constexpr int kReadingThreadSliceMs = 50;
  // After automatic status is switched off, blocks already on their way are
  // still recognised for this long.
  static constexpr std::chrono::milliseconds kAutomaticStatusGrace{500};

  ReplyReader() = default;
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // Called, on the thread that found it, whenever a wait ends because the
  // line failed; the argument is the port's LastError(). Set once.
  void SetFailureHook(std::function<void(int error)> hook) { failureHook_ = std::move(hook); }

  // ---- The port
  // A port that has just opened: everything asked or received before is
  // forgotten (GS r counts included). latchFailures: a read failure stays
  // until the next Attach, for kinds that come back.
  void Attach(PrinterPort* port, bool latchFailures);
  // No port: waits end at once.
  void Detach() { Attach(nullptr, false); }
  // Nobody reads the port from when Park returns until Unpark; Park waits
  // for a read in progress. Not from the reading thread.
  void Park();
  void Unpark();
  // A write found the line failed (kinds that come back only).
  void MarkLineFailed(int error);
  bool LineFailed() const;
  int LastFailure() const;
  // One look at the port without waiting (what came is sorted): true when
  // the line has failed. A write that timed out asks this to tell a printer
  // that does not take bytes from one that has gone.
  bool LookForFailure();

  // ---- The reading thread (a watch's)
  void BecomeReadingThread();
  void StopBeingReadingThread();
  // While the reading thread is away, waiting callers read the port.
  void SetReadingThreadAway(bool away);
  // Wakes every waiter to look at its condition again.
  void Wake();

  // ---- Waiting
  enum class Patience {
    kPortSays,  // a port that answers "nothing" before the time is up ends the wait
    kWholeTime, // the wait lasts its whole time whatever the port says
  };
  using Condition = std::function<bool(const ReceivedReplies&)>;
  // Reads or waits until `ready` holds, the line fails or the deadline
  // passes.
  ReplyWait WaitUntil(const io::Deadline& deadline, const Condition& ready, Patience patience);
  // Runs `use` on the received replies under the reader's lock.
  template <typename Use>
  auto Inspect(Use&& use) {
    std::lock_guard hold(mutex_);
    return use(received_);
  }

  // ---- Other bytes (ZqReadLink, ZqReaddata, ZqDiscardInput)
  // What is there at once, else what comes within timeoutMs: the count, 0
  // when nothing came, -1 when the line failed.
  int ReadOther(std::uint8_t* buffer, int length, int timeoutMs);
  // ZqReaddata's read: one Read of the port as it always made, its result
  // passed on (a count, or the port's own silence or failure as -1 or 0),
  // unless other bytes were waiting already.
  int ReadOtherOnce(std::uint8_t* buffer, int length, int timeoutMs);
  // Drops the other bytes and stale answers, and what the port holds now
  // (through the classifier when a block or a GS r answer could be in it).
  // 0, or -1 when the port cannot be read.
  int DiscardOther();

  // ---- Real-time status (DLE EOT)
  // Before the request goes out: answers left from before are dropped.
  void ExpectRealTimeStatus();
  // The oldest answer; a wait that ends without one forgets the request.
  ReplyWait WaitRealTimeStatus(const io::Deadline& deadline, std::uint8_t& answer,
                               Patience patience = Patience::kPortSays);
  // ZqGetstatus's wait: starts with one Read of the port for the whole time,
  // as that export always did, and takes the port's silence as final.
  ReplyWait WaitRealTimeStatusOnce(int timeoutMs, std::uint8_t& answer);
  // Takes an answer that is there, without waiting.
  std::optional<std::uint8_t> TakeRealTimeStatus();
  void ForgetRealTimeStatus();

  // ---- Paper sensor status (GS r): by ticket
  // Before the request goes out: its ticket.
  std::uint64_t ExpectPaperStatus();
  // The request did not go out.
  void WithdrawPaperStatus(std::uint64_t ticket);
  // The ticket's answer when it has come (never an earlier request's).
  std::optional<std::uint8_t> PaperStatusFor(std::uint64_t ticket) const;

  // ---- Identity (GS I)
  void ExpectIdentityText();
  void ForgetIdentityText();
  ReplyWait WaitIdentityText(const io::Deadline& deadline, std::string& text);

  // ---- Automatic status and flow control
  void SetAutomaticStatus(bool on);
  bool AutomaticStatusOn() const;
  void SetFlowControlWatched(bool on);
  // Blocks numbered above `after`, oldest first.
  std::deque<StatusBlock> BlocksAfter(std::uint64_t after) const;
  std::uint64_t BlockCount() const;
  std::optional<StatusBlock> LatestBlock() const;

 private:
  class Sorter;

  bool MayReadLocked() const;
  // One read of the port by this thread, the lock let go meanwhile: the
  // count sorted, 0 when nothing came, -1 when the line failed. once: the
  // port's Read instead of ReadWithin (ZqReaddata), its result as it is.
  int ReadPortLocked(std::unique_lock<std::mutex>& lock, int timeoutMs, bool once, int length);
  void FeedLocked(const std::uint8_t* bytes, std::size_t size);
  void UpdateAutomaticStatusLocked();
  ReplyWait Failed(std::unique_lock<std::mutex>& lock);
  int TakeOtherLocked(std::uint8_t* buffer, int length);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  PrinterPort* port_ = nullptr;
  bool latchFailures_ = false;
  bool failed_ = false;
  int failure_ = 0;
  bool parked_ = false;
  bool reading_ = false;  // someone is in a read of the port
  std::thread::id readingThread_{};
  bool readingThreadAway_ = false;
  bool automaticStatus_ = false;
  bool flowWatched_ = false;
  std::chrono::steady_clock::time_point automaticStatusUntil_{};
  ReplyClassifier classifier_;
  ReceivedReplies received_;
  std::function<void(int)> failureHook_;
};

}  // namespace pelcor
