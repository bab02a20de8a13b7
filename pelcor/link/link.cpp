/*
 * Carries bytes to one printer port, counts them and brings a failed line back. The outermost lock
 * starts a call; OpenPort may then reopen the line, and Write reports what goes wrong. A failure
 * only marks a line that comes back, and the port object stays for a later call to reopen.
 * Failures can also arrive through the reader from a thread without the link's lock, so the
 * counters have a mutex of their own. Store, Clear and ReopenLine park the reader while they
 * change the port.
 */
#include "link/link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "link/bounded_io.h"
#include "link/last_error.h"
#include "profiles/profile_catalog.h"

namespace pelcor {

namespace {

// Between two attempts to open a line that came back.
constexpr std::chrono::milliseconds kReopenPause{100};

ZqLinkCounters FreshCounters(bool up) {
  ZqLinkCounters counters{};
  // -1 says that no call has failed yet, as 0 would mean a failed call that sent nothing.
  counters.failedCallSent = -1;
  counters.up = up;
  return counters;
}

}  // namespace

// ---- LinkMutex

void LinkMutex::Enter() {
  if (depth_++ == 0) {
    owner_.store(std::this_thread::get_id());
    call_ = Call{};
    ClearFailureReason();  // what this call finds wrong is its own
  }
}

void LinkMutex::lock() {
  mutex_.lock();
  Enter();
}

bool LinkMutex::try_lock() {
  if (!mutex_.try_lock()) return false;
  Enter();
  return true;
}

void LinkMutex::unlock() {
  // The owner is emptied while the mutex is still held; afterwards, this could wipe out the id
  // that the next thread has just stored.
  if (--depth_ == 0) owner_.store(std::thread::id{});
  mutex_.unlock();
}

// ---- Link

Link::Link() : counters_(FreshCounters(false)) {
  reader_.SetFailureHook([this](int error) { OnLineFailed(error); });
}

Link::~Link() {
  // The watch goes first because its thread reads through the reader, and the reader lets go of
  // the port before that is closed and destroyed.
  if (watcher_) watcher_->StopWatching();
  reader_.Detach();
  if (port_ && port_->IsOpen()) port_->Close();
  port_.reset();
}

bool Link::IsOpen() const {
  return port_ && (reopening_.comesBack || port_->IsOpen());
}

PrinterPort* Link::OpenPort() {
  if (!port_) return nullptr;
  if (!reopening_.comesBack) return port_->IsOpen() ? port_.get() : nullptr;
  LinkMutex::Call& call = mutex_.CurrentCall();
  if ((lineFailed_.load() || !port_->IsOpen()) && !call.reopenTried) {
    // Set before the attempt, so exports nested in one call share a single try. With a bound of
    // 3000 ms, three of them wait about 3 seconds for a dead line, not 9.
    call.reopenTried = true;
    ReopenLine();
  }
  return port_.get();
}

void Link::Store(std::unique_ptr<PrinterPort> port) {
  reader_.Park();
  // Attached before the move, which empties `port` and destroys the old port; the reader never
  // points at a destroyed one.
  reader_.Attach(port.get(), false);
  port_ = std::move(port);
  reopening_ = {};
  lineFailed_ = false;
  reader_.Unpark();
}

void Link::Opened(Reopening reopening) {
  reopening_ = reopening;
  reader_.Attach(port_.get(), reopening.comesBack);
  lineFailed_ = false;
  {
    std::lock_guard hold(countersMutex_);
    counters_ = FreshCounters(true);
  }
  ConfigurePaper();
  paper_.Restart();
}

void Link::Clear() {
  reader_.Park();
  reader_.Detach();
  port_.reset();
  reopening_ = {};
  lineFailed_ = false;
  reader_.Unpark();
  std::lock_guard hold(countersMutex_);
  counters_.up = false;
}

void Link::SetProfile(ProfileHandle profile) {
  profile_ = std::move(profile);
  ConfigurePaper();
}

void Link::ConfigurePaper() {
  try {
    const ProfileHandle profile = ProfileOrDefault(profile_);
    const int charsPerLine = profile->fonts.empty() ? 0 : profile->fonts.front().charsPerLine;
    paper_.Configure(profile->dotsPerInch, charsPerLine);
  } catch (...) {
    paper_.Configure(0, 0);  // the longest estimate
  }
}

int Link::Write(const std::uint8_t* data, int length, int timeoutMs) {
  PrinterPort* port = port_.get();
  if (port == nullptr) return -1;
  int result = -1;
  try {
    result = port->Write(data, length, timeoutMs);
  } catch (...) {
    result = -1;
  }
  // For 100 bytes, a result of 40 counts 40; a result of -1 counts what the port says went out
  // before it failed, kept within 0 to 100.
  const int sent = result >= length ? length : result >= 0 ? result : std::clamp(port->LastWriteSent(), 0, length);
  if (sent > 0) {
    paper_.Feed(data, static_cast<std::size_t>(sent));
    mutex_.CurrentCall().sent += sent;
    std::lock_guard hold(countersMutex_);
    counters_.bytesSent += static_cast<std::uint64_t>(sent);
  }
  if (result != length) {
    // A printer that only stopped taking bytes in time (paper out, flow
    // control) is still there. Any other failure is taken for a lost line
    // even before the port has noticed (a serial write can meet the hang-up
    // before the line's worker does).
    const int error = port->LastError();
    if (reopening_.comesBack && !port->LineLost() && port->LastResult() == PortResult::kTimedOut) {
      OnCallFailed(error);
    } else {
      OnLineFailed(error);
    }
  }
  return result;
}

void Link::OnCallFailed(int error) {
  std::lock_guard hold(countersMutex_);
  counters_.lastError = error;
  // The call's data belongs to the thread holding the lock, so a failure found by another thread
  // leaves this count alone.
  if (mutex_.HeldByThisThread()) counters_.failedCallSent = mutex_.CurrentCall().sent;
}

void Link::OnLineFailed(int error) {
  // A call that found the failure itself says how much of it went out.
  OnCallFailed(error);
  if (!reopening_.comesBack) return;
  bool wasUp = false;
  {
    std::lock_guard hold(countersMutex_);
    // Read and cleared under one hold: when two threads report the same failure, just one finds it
    // up and tells the watcher.
    wasUp = counters_.up;
    counters_.up = false;
  }
  lineFailed_ = true;
  reader_.MarkLineFailed(error);
  if (wasUp) {
    if (LinkWatcher* watcher = Watcher()) watcher->OnLineFailed();
  }
}

bool Link::ReopenLine() {
  if (!reopening_.comesBack || !port_) return false;
  reader_.Park();
  try {
    port_->Close();
  } catch (...) {
    // closed as far as it goes: the opening below starts afresh
  }
  const io::Deadline deadline(reopening_.boundMs);
  bool open = false;
  // The first attempt is made even with a bound of 0; later ones only while time is left.
  for (bool first = true; first || !deadline.Passed(); first = false) {
    try {
      open = port_->Open() >= 0;
    } catch (...) {
      open = false;
    }
    if (open) break;
    io::PauseWithin(deadline, kReopenPause);
  }
  if (open) {
    reader_.Attach(port_.get(), true);
    lineFailed_ = false;
    std::lock_guard hold(countersMutex_);
    counters_.up = true;
    ++counters_.reconnects;
  }
  reader_.Unpark();
  if (open) {
    if (LinkWatcher* watcher = Watcher()) watcher->OnLineBack();
  }
  return open;
}

void Link::RecordFailureReason(std::string_view action) const {
  if (!ThisThreadFailure().message.empty()) return;
  const int error = Counters().lastError;
  if (port_ && error != 0) RecordSystemFailure(error, action, port_->Where());
}

ZqLinkCounters Link::Counters() const {
  std::lock_guard hold(countersMutex_);
  return counters_;
}

void Link::InstallWatcher(std::unique_ptr<LinkWatcher> watcher) {
  // Ownership and view are separate so that Watcher() can be called without the link's lock.
  watcher_ = std::move(watcher);
  watcherView_.store(watcher_.get());
}

}  // namespace pelcor
