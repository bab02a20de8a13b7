// The exports of live state and confirmation: watching a link's printer,
// waiting for its changes, confirming that a job printed. A null link is
// the process's link.
#include <memory>

#include "link/link_registry.h"
#include "live/printed_confirmation.h"
#include "live/state_watch.h"
#include "pelcor.h"

namespace {

using pelcor::live::StateWatch;

// The link's watch, made the first time (with the link's lock held).
StateWatch& WatchOf(pelcor::Link& link) {
  if (link.Watcher() == nullptr) link.InstallWatcher(std::make_unique<StateWatch>(link));
  return static_cast<StateWatch&>(*link.Watcher());
}

bool IntervalValid(int32_t pollIntervalMs) {
  return pollIntervalMs == 0 || (pollIntervalMs >= StateWatch::kShortestPollIntervalMs &&
                                 pollIntervalMs <= StateWatch::kLongestPollIntervalMs);
}

}  // namespace

extern "C" {

int32_t ZqWatchPrinterState(ZqLink* link, int32_t pollIntervalMs, ZqStateCallback callback, void* context) {
  if (!IntervalValid(pollIntervalMs)) return ZQ_STATUS_INVALID_ARGUMENT;
  const int interval = pollIntervalMs == 0 ? StateWatch::kDefaultPollIntervalMs : pollIntervalMs;
  const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    const pelcor::LinkLock hold(target.link->Mutex());
    if (target.link->OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
    return WatchOf(*target.link).Start(link, interval, callback, context);
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

int32_t ZqStopWatchingPrinterState(ZqLink* link) {
  const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  pelcor::LinkWatcher* watcher = target.link->Watcher();
  if (watcher != nullptr && watcher->OnWatchThread()) return ZQ_STATUS_INVALID_ARGUMENT;
  {
    const pelcor::LinkLock hold(target.link->Mutex());
    if (!target.link->IsOpen()) return ZQ_STATUS_NO_LINK;
  }
  // Without the link's lock: the watch's thread may be in a callback that
  // waits for it.
  if (watcher != nullptr) watcher->StopWatching();
  return ZQ_STATUS_OK;
}

int32_t ZqWaitPrinterState(ZqLink* link, ZqStateChange* change, int32_t timeoutMs) {
  if (change == nullptr || timeoutMs < 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  // Not under the link's lock: the wait must not keep calls or the watch's
  // polls from the link.
  auto* watch = static_cast<StateWatch*>(target.link->Watcher());
  if (watch == nullptr) return ZQ_STATUS_NO_LINK;
  return watch->Take(*change, timeoutMs);
}

int32_t ZqConfirmPrinted(ZqLink* link, int32_t marginMs) {
  if (marginMs < 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    return pelcor::live::ConfirmPrinted(*target.link,
                                         marginMs == 0 ? pelcor::live::kDefaultConfirmMarginMs : marginMs);
  } catch (...) {
    return ZQ_CONFIRM_LINK_FAILED;
  }
}

}  // extern "C"
