/*
 * Turns what the printer says, through its own status blocks or answers to polls, into a numbered
 * series of changes for the callback and for Take. Start finds the first state and the mode on the
 * caller's thread, then launches Run, whose rounds deliver callbacks, reopen a failed line, or
 * wait for blocks or the next poll. Readings from every thread end in EmitLocked, which drops
 * repeats and fills two queues. mutex_ guards the phase, settings and queues and is never held
 * across a call on the link or the callback, while printer traffic goes under the link's own lock.
 */
#include "live/state_watch.h"

#include <algorithm>
#include <system_error>

#include "commands/printer_state.h"
#include "escpos_bytes.h"
#include "link/process_link.h"
#include "profiles/profile_catalog.h"

namespace pelcor::live {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace gs = escpos::gs;

constexpr std::uint8_t kEveryChange =
    gs::kAutomaticStatusDrawer | gs::kAutomaticStatusOnline | gs::kAutomaticStatusError | gs::kAutomaticStatusPaper;
constexpr std::uint8_t kAutomaticStatusOn[] = {escpos::kGs, gs::kAutomaticStatus, kEveryChange};
constexpr std::uint8_t kAutomaticStatusOff[] = {escpos::kGs, gs::kAutomaticStatus, 0};
// Switching automatic status off at the end must not hold a closing link
// for long.
constexpr int kSwitchOffWriteMs = 2000;
// How long the thread waits at a time while the line is down.
constexpr milliseconds kDownPause{100};
// A poll whose turn came while a call held the link tries again this soon.
constexpr milliseconds kBusyLinkPause{10};

// Only the flags compared here make a new change; a field of ZqPrinterState left out could differ
// without being reported.
bool SameFlags(const ZqPrinterState& a, const ZqPrinterState& b) {
  return a.online == b.online && a.drawerPinHigh == b.drawerPinHigh && a.coverOpen == b.coverOpen &&
         a.feedButtonPressed == b.feedButtonPressed && a.paperEndStop == b.paperEndStop && a.error == b.error &&
         a.cutterError == b.cutterError && a.unrecoverableError == b.unrecoverableError &&
         a.autoRecoverableError == b.autoRecoverableError && a.paperNearEnd == b.paperNearEnd &&
         a.paperEnd == b.paperEnd;
}

ZqPrinterState StateOfBlock(const StatusBlock& block) {
  return commands::DecodePrinterState(commands::RealTimeBytesOfBlock(block.bytes));
}

// Drops from the front after adding, so a slow consumer loses the oldest items: with 1024 kept,
// the 1025th push removes the first.
template <typename Item>
void PushKeepingNewest(std::deque<Item>& items, Item item, std::size_t kept) {
  items.push_back(std::move(item));
  while (items.size() > kept) items.pop_front();
}

// Asked before each switch-off write, so that no time is spent writing to a line that is gone.
bool LineUsable(Link& link) {
  return link.Port() != nullptr && link.Port()->IsOpen() && !link.LineFailed();
}

}  // namespace

// ---- Starting and stopping

std::optional<ZqPrinterState> StateWatch::FirstState(Mode& mode) {
  ReplyReader& reader = link_.Reader();
  const ProfileHandle profile = ProfileOrDefault(link_.Profile());
  if (profile->automaticStatus != Capability::kNo) {
    // Counted before the switch is sent, so that a block already received is not taken for the
    // printer's answer to it.
    const std::uint64_t before = reader.BlockCount();
    reader.SetAutomaticStatus(true);
    if (link_.Write(kAutomaticStatusOn, 3, kWriteTimeoutMs) == 3) {
      // The printer answers the switch with one block at once.
      reader.WaitUntil(
          io::Deadline(kFirstBlockWaitMs), [before](const ReceivedReplies& r) { return r.blockCount > before; },
          ReplyReader::Patience::kWholeTime);
      const std::optional<StatusBlock> block = reader.LatestBlock();
      if (block && block->number > before) {
        mode = Mode::kAutomatic;
        // TakeBlocks starts after this block, so the state returned here is not read a second time
        // by the thread.
        blocksTaken_ = block->number;
        return StateOfBlock(*block);
      }
      // The printer may have obeyed without its block arriving in time. It is switched off again
      // so that no blocks turn up among the answers to polls.
      if (LineUsable(link_)) link_.Write(kAutomaticStatusOff, 3, kSwitchOffWriteMs);
    }
    reader.SetAutomaticStatus(false);
  }
  mode = Mode::kPolling;
  const auto raw = commands::AskRealTimeStatus(link_);
  if (!raw) return std::nullopt;
  return commands::DecodePrinterState(*raw);
}

std::int32_t StateWatch::Start(ZqLink* handle, int pollIntervalMs, ZqStateCallback callback, void* context) {
  {
    // When already running, only the callback, context and interval are replaced: the thread, mode
    // and handle stay, and the current state is not reported again.
    std::lock_guard hold(mutex_);
    if (phase_ == Phase::kRunning) {
      callback_ = callback;
      context_ = context;
      pollIntervalMs_ = pollIntervalMs;
      return ZQ_STATUS_OK;
    }
    // Stopping: another thread waits for the old thread to end.
    if (phase_ == Phase::kStopping) return ZQ_STATUS_NOT_DONE;
  }
  if (link_.Closing() || link_.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  Mode mode = Mode::kPolling;
  const std::optional<ZqPrinterState> state = FirstState(mode);
  if (!state) return ZQ_STATUS_NOT_DONE;
  link_.Reader().SetFlowControlWatched(true);
  {
    std::lock_guard hold(mutex_);
    phase_ = Phase::kRunning;
    mode_ = mode;
    handle_ = handle;
    callback_ = callback;
    context_ = context;
    pollIntervalMs_ = pollIntervalMs;
    stopRequested_ = false;
    // With no last change to compare with, the state found is queued even if it equals the one
    // before an earlier stop. sequence_ is left alone, so numbering continues across restarts.
    last_.reset();
    queue_.clear();
    callbacks_.clear();
    // The first change, the state found, is delivered by the thread.
    EmitLocked(*state, mode == Mode::kAutomatic ? ZQ_STATE_FROM_AUTOMATIC_STATUS : ZQ_STATE_FROM_POLLING, true);
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    {
      // Without a thread nothing would deliver changes, so the phase goes back to idle and the
      // printer and reader are put back as they were.
      std::lock_guard hold(mutex_);
      phase_ = Phase::kIdle;
    }
    if (mode == Mode::kAutomatic && LineUsable(link_)) link_.Write(kAutomaticStatusOff, 3, kSwitchOffWriteMs);
    link_.Reader().SetAutomaticStatus(false);
    link_.Reader().SetFlowControlWatched(false);
    return ZQ_STATUS_NOT_DONE;
  }
  return ZQ_STATUS_OK;
}

void StateWatch::StopWatching() {
  if (OnWatchThread()) return;  // the exports refuse this; never join oneself
  const std::lock_guard serial(stopMutex_);
  Mode mode;
  {
    std::lock_guard hold(mutex_);
    if (phase_ != Phase::kRunning) return;
    // From here Emit and the line callbacks drop what they are given, and Start refuses until the
    // phase is idle again.
    phase_ = Phase::kStopping;
    mode = mode_;
  }
  // Set before the wake-ups, so that a woken wait sees it. Wake ends a wait on the port; the
  // notification ends WaitWhileDown and any Take.
  stopRequested_ = true;
  link_.Reader().Wake();
  changed_.notify_all();
  // Joined before the link's lock is taken here: a callback still running may be inside a call
  // that needs that lock to finish.
  if (thread_.joinable()) thread_.join();
  {
    const LinkLock hold(link_.Mutex());
    if (mode == Mode::kAutomatic && LineUsable(link_)) link_.Write(kAutomaticStatusOff, 3, kSwitchOffWriteMs);
    link_.Reader().SetAutomaticStatus(false);
    link_.Reader().SetFlowControlWatched(false);
  }
  {
    std::lock_guard hold(mutex_);
    phase_ = Phase::kIdle;
    queue_.clear();
    callbacks_.clear();
    callbacksPending_ = false;
  }
  changed_.notify_all();
}

// ---- The thread

void StateWatch::Run() noexcept {
  ReplyReader& reader = link_.Reader();
  threadId_ = std::this_thread::get_id();
  reader.BecomeReadingThread();
  // Start has just read the state, so the first poll comes a full interval later, whereas a failed
  // line may be reopened at once.
  auto nextPoll = Clock::now() + milliseconds(pollIntervalMs_);
  auto nextReopen = Clock::now();
  while (!stopRequested_) {
    try {
      RunOnce(nextPoll, nextReopen);
    } catch (...) {
      // Out of memory for a queue: the next round tries again.
      std::this_thread::sleep_for(kDownPause);
    }
  }
  reader.StopBeingReadingThread();
  threadId_ = std::thread::id{};
}

void StateWatch::RunOnce(Clock::time_point& nextPoll, Clock::time_point& nextReopen) {
  // Comes before any wait, because a pending callback makes Interrupted true and would end each
  // wait immediately.
  DeliverCallbacks();
  if (stopRequested_) return;
  ReplyReader& reader = link_.Reader();
  if (link_.LineFailed()) {
    if (Clock::now() >= nextReopen) {
      TryReopen();
      // Counted from the end of the attempt, so a slow one is still followed by a full pause. A
      // poll interval of 200 ms gives 1000 ms between attempts, one of 5000 ms gives 5000.
      nextReopen = Clock::now() + milliseconds(std::max(kReopenEveryMs, pollIntervalMs_));
    }
    if (link_.LineFailed()) WaitWhileDown();
    return;
  }
  Mode mode;
  int interval;
  {
    std::lock_guard hold(mutex_);
    mode = mode_;
    interval = pollIntervalMs_;
  }
  if (mode == Mode::kAutomatic) {
    const std::uint64_t taken = blocksTaken_;
    // A block that came before the wait began also satisfies the condition, so none is left lying
    // until the next one arrives.
    reader.WaitUntil(
        io::Deadline(ReplyReader::kReadingThreadSliceMs),
        [this, taken](const ReceivedReplies& r) { return Interrupted() || r.blockCount > taken; },
        ReplyReader::Patience::kWholeTime);
    TakeBlocks();
    return;
  }
  if (Clock::now() >= nextPoll) {
    // Only a busy link brings the short pause; a poll that was sent but not answered still waits
    // the whole interval.
    nextPoll = Clock::now() + (PollNow() ? milliseconds(interval) : kBusyLinkPause);
    return;
  }
  // Between polls the port is still read: other bytes reach their queue
  // and a line that fails is noticed.
  const int untilPoll =
      static_cast<int>(std::chrono::ceil<milliseconds>(nextPoll - Clock::now()).count());
  // The time left is rounded up, so 0.3 ms becomes a wait of 1 ms instead of a spin of zero waits.
  // It may have run out since the check above, hence the floor of 0.
  reader.WaitUntil(
      io::Deadline(std::max(untilPoll, 0)), [this](const ReceivedReplies&) { return Interrupted(); },
      ReplyReader::Patience::kWholeTime);
}

void StateWatch::TakeBlocks() {
  // Several blocks may have come since the last round; each is emitted in order, so a cover opened
  // and closed in between gives two changes.
  for (const StatusBlock& block : link_.Reader().BlocksAfter(blocksTaken_)) {
    blocksTaken_ = block.number;
    Emit(StateOfBlock(block), ZQ_STATE_FROM_AUTOMATIC_STATUS, true);
  }
}

// A poll goes between calls: when a call holds the link it waits its turn.
bool StateWatch::PollNow() {
  LinkMutex& mutex = link_.Mutex();
  if (!mutex.try_lock()) return false;
  std::optional<std::array<std::uint8_t, 4>> raw;
  {
    // Takes over the lock won by try_lock and releases it before Emit, so queueing a change does
    // not hold up calls on the link.
    const LinkLock hold(mutex, std::adopt_lock);
    if (link_.OpenPort() != nullptr && !link_.LineFailed()) raw = commands::AskRealTimeStatus(link_);
  }
  if (raw) Emit(commands::DecodePrinterState(*raw), ZQ_STATE_FROM_POLLING, true);
  return true;
}

// Opens the line again as the next call would (OnLineBack reports it).
void StateWatch::TryReopen() {
  LinkMutex& mutex = link_.Mutex();
  // A call holding the link may be reopening it itself; the next attempt then waits for its usual
  // turn.
  if (!mutex.try_lock()) return;
  const LinkLock hold(mutex, std::adopt_lock);
  link_.OpenPort();
}

void StateWatch::WaitWhileDown() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kDownPause, [this] { return Interrupted(); });
}

// ---- Changes

void StateWatch::EmitLocked(const ZqPrinterState& state, std::int32_t source, bool linkUp) {
  // Source and link count as well as flags. With the cover open throughout, a polled state, the
  // failure, the return and the next poll make four changes.
  if (last_ && SameFlags(last_->state, state) && last_->source == source && last_->linkUp == linkUp) return;
  ZqStateChange change{};
  change.state = state;
  // Numbers are also used up by changes later pushed out of a full queue, so a gap tells the
  // reader that some were lost.
  change.sequence = ++sequence_;
  change.source = source;
  change.linkUp = linkUp;
  last_ = change;
  PushKeepingNewest(queue_, change, kKeptChanges);
  // Separate queues let Take and the callback each receive the change without using up the other's
  // copy.
  PushKeepingNewest(callbacks_, change, kKeptChanges);
  callbacksPending_ = true;
  changed_.notify_all();
}

void StateWatch::Emit(const ZqPrinterState& state, std::int32_t source, bool linkUp) {
  {
    std::lock_guard hold(mutex_);
    if (phase_ != Phase::kRunning) return;
    EmitLocked(state, source, linkUp);
  }
  // A change found by another thread: the watch's thread delivers it now.
  if (!OnWatchThread()) link_.Reader().Wake();
}

void StateWatch::DeliverCallbacks() {
  ReplyReader& reader = link_.Reader();
  for (;;) {
    ZqStateChange change{};
    ZqStateCallback callback = nullptr;
    void* context = nullptr;
    ZqLink* handle = nullptr;
    {
      std::lock_guard hold(mutex_);
      // The pending mark is cleared under the same lock that adds changes, so one queued just
      // afterwards sets it again. After a stop request the remaining callbacks are not made.
      if (callbacks_.empty() || stopRequested_) {
        callbacksPending_ = false;
        return;
      }
      change = callbacks_.front();
      callbacks_.pop_front();
      callback = callback_;
      context = context_;
      handle = handle_;
    }
    // Without a callback the change is discarded, so one set later does not receive a backlog.
    if (callback == nullptr) continue;
    // The callback may call the link: its waits read the port themselves.
    reader.SetReadingThreadAway(true);
    callback(handle, &change, context);
    reader.SetReadingThreadAway(false);
  }
}

std::int32_t StateWatch::Take(ZqStateChange& change, int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (phase_ != Phase::kRunning) return ZQ_STATUS_NO_LINK;
  changed_.wait_for(lock, milliseconds(timeoutMs),
                    [this] { return !queue_.empty() || phase_ != Phase::kRunning; });
  // A stop during the wait wins over changes still queued.
  if (phase_ != Phase::kRunning) return ZQ_STATUS_NO_LINK;
  if (queue_.empty()) return ZQ_STATUS_NOT_DONE;
  change = queue_.front();
  queue_.pop_front();
  return ZQ_STATUS_OK;
}

bool StateWatch::Automatic() const {
  std::lock_guard hold(mutex_);
  return phase_ == Phase::kRunning && mode_ == Mode::kAutomatic;
}

void StateWatch::OnPolledState(const std::array<std::uint8_t, 4>& raw) {
  {
    std::lock_guard hold(mutex_);
    // In automatic mode the blocks already carry the state; a polled one would differ in source
    // and add changes that say nothing new.
    if (phase_ != Phase::kRunning || mode_ != Mode::kPolling) return;
  }
  Emit(commands::DecodePrinterState(raw), ZQ_STATE_FROM_POLLING, true);
}

// ---- The line

void StateWatch::OnLineFailed() {
  {
    std::lock_guard hold(mutex_);
    if (phase_ != Phase::kRunning) return;
    // The flags cannot be read now, so the last known ones are repeated and linkUp alone tells of
    // the failure.
    EmitLocked(last_ ? last_->state : ZqPrinterState{}, ZQ_STATE_FROM_LINK, false);
  }
  link_.Reader().Wake();
}

void StateWatch::OnLineBack() {
  Mode mode;
  ZqPrinterState lastKnown{};
  {
    std::lock_guard hold(mutex_);
    if (phase_ != Phase::kRunning) return;
    mode = mode_;
    if (last_) lastKnown = last_->state;
  }
  ReplyReader& reader = link_.Reader();
  reader.SetFlowControlWatched(true);
  if (mode == Mode::kAutomatic) {
    // The printer at the other end of the new connection has not been told.
    reader.SetAutomaticStatus(true);
    link_.Write(kAutomaticStatusOn, 3, kWriteTimeoutMs);
  }
  // Reports the flags from before the failure; fresh ones follow with the next block or poll.
  Emit(lastKnown, ZQ_STATE_FROM_LINK, true);
}

}  // namespace pelcor::live
