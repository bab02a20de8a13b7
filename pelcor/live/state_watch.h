#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "link/link.h"
#include "pelcor.h"

namespace pelcor::live {

// The live state of one link's printer (ZqWatchPrinterState and its
// neighbours in pelcor.h). A thread of its own is the link's reading
// thread (see ReplyReader): it takes the printer's automatic status blocks
// as they come, or, when the printer sends none, asks DLE EOT 1..4 every
// poll interval between calls (it only tries the link's lock, never waits
// for it, so that a call that waits for an answer is never kept from it).
// Every change, in order and numbered, goes to a queue (the newest
// kKeptChanges) and to the callback, which runs on the watch's thread with
// no lock held, the thread marked away from reading meanwhile so that the
// callback's own calls on the link read for themselves.
//
// A link that fails is reported (ZQ_STATE_FROM_LINK, linkUp false); the
// thread then tries, at most every kReopenEveryMs, to open the line again
// as a call would, and the link's return is reported in turn, automatic
// status switched on again first.
class StateWatch final : public LinkWatcher {
 public:
  static constexpr std::size_t kKeptChanges = 1024;
  static constexpr int kDefaultPollIntervalMs = 200;
  static constexpr int kShortestPollIntervalMs = 20;
  static constexpr int kLongestPollIntervalMs = 60000;
  // How long the printer has to send its first block once asked.
  static constexpr int kFirstBlockWaitMs = 500;
  static constexpr int kReopenEveryMs = 1000;

  explicit StateWatch(Link& link) : link_(link) {}
  ~StateWatch() override { StopWatching(); }

  // With the link's lock held: starts watching (or, watching already,
  // takes the new callback and interval). 0, -4 (the link is closing or
  // not open), -6 (neither automatic status nor DLE EOT answers).
  std::int32_t Start(ZqLink* handle, int pollIntervalMs, ZqStateCallback callback, void* context);
  void StopWatching() override;
  void OnLineFailed() override;
  void OnLineBack() override;
  bool OnWatchThread() const override { return threadId_.load() == std::this_thread::get_id(); }

  // The oldest change not taken, waiting up to timeoutMs: 0, -4 (not
  // watched), -6 (none came).
  std::int32_t Take(ZqStateChange& change, int timeoutMs);
  // The printer reports by itself (not polled).
  bool Automatic() const;
  // DLE EOT 1..4 answers a caller asked for itself (a confirmation holding
  // the link): a polled state like the thread's own.
  void OnPolledState(const std::array<std::uint8_t, 4>& raw);

 private:
  enum class Phase { kIdle, kRunning, kStopping };
  enum class Mode { kAutomatic, kPolling };

  std::optional<ZqPrinterState> FirstState(Mode& mode);
  void Run() noexcept;
  void RunOnce(std::chrono::steady_clock::time_point& nextPoll,
               std::chrono::steady_clock::time_point& nextReopen);
  void TakeBlocks();
  bool PollNow();
  void TryReopen();
  void WaitWhileDown();
  // Queues a change unless it says what the last one said.
  void EmitLocked(const ZqPrinterState& state, std::int32_t source, bool linkUp);
  void Emit(const ZqPrinterState& state, std::int32_t source, bool linkUp);
  void DeliverCallbacks();
  bool Interrupted() const { return stopRequested_.load() || callbacksPending_.load(); }

  Link& link_;
  std::mutex stopMutex_;  // one StopWatching at a time
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::kIdle;
  Mode mode_ = Mode::kPolling;
  ZqLink* handle_ = nullptr;
  ZqStateCallback callback_ = nullptr;
  void* context_ = nullptr;
  int pollIntervalMs_ = kDefaultPollIntervalMs;
  std::uint64_t sequence_ = 0;  // on the link since first watched
  std::optional<ZqStateChange> last_;
  std::deque<ZqStateChange> queue_;
  std::deque<ZqStateChange> callbacks_;
  std::atomic<bool> callbacksPending_{false};
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  std::uint64_t blocksTaken_ = 0;  // the number of the last block taken
};

}  // namespace pelcor::live
