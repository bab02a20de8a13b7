#include "shared_links.h"

#include <map>
#include <utility>
#include <vector>

namespace pelcor::app {

namespace {

std::mutex g_registryMutex;
std::map<std::string, std::shared_ptr<SharedLink>> g_links;

std::atomic<void (*)(const std::string&)> g_handler{nullptr};

std::shared_ptr<SharedLink> Find(const std::string& address) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  const auto found = g_links.find(address);
  return found != g_links.end() ? found->second : nullptr;
}

}  // namespace

void SharedLink::OnStateChange(ZqLink*, const ZqStateChange* change, void* context) {
  auto* self = static_cast<SharedLink*>(context);
  {
    std::lock_guard<std::mutex> lock(self->stateMutex_);
    self->last_ = *change;
  }
  if (auto* handler = g_handler.load()) handler(self->address_);
}

int32_t SharedLink::Open() {
  Close();
  ZqLink* link = nullptr;
  const int32_t status = ZqOpenLink(address_.c_str(), &link);
  if (status != 0) return status;
  // The watch reports the state it finds at once, and every change after.
  // A printer that answers no status request cannot be watched: its state
  // is then read by asking, as the status poll does (printer_status.cpp).
  const bool watched = ZqWatchPrinterState(link, kStatePollIntervalMs, &SharedLink::OnStateChange, this) == 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    watched_ = watched;
  }
  link_.store(link);
  return 0;
}

void SharedLink::Close() {
  ZqLink* link = link_.exchange(nullptr);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    watched_ = false;
    last_.reset();
  }
  if (link == nullptr) return;
  // The callback has ended when this returns: nothing refers to this
  // object from the library's thread any more.
  ZqStopWatchingPrinterState(link);
  ZqCloseLink(link);
}

void SharedLink::WatchIfNotWatched() {
  ZqLink* link = link_.load();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (watched_ || link == nullptr) return;
  }
  const bool watched = ZqWatchPrinterState(link, kStatePollIntervalMs, &SharedLink::OnStateChange, this) == 0;
  std::lock_guard<std::mutex> lock(stateMutex_);
  watched_ = watched;
}

std::optional<ZqStateChange> SharedLink::LiveState() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (!watched_) return std::nullopt;
  return last_;
}

bool SharedLink::TryHold() {
  std::lock_guard<std::mutex> lock(holdMutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

void SharedLink::Release() {
  std::lock_guard<std::mutex> lock(holdMutex_);
  held_ = false;
}

std::shared_ptr<SharedLink> HoldLink(const std::string& address) {
  std::shared_ptr<SharedLink> link;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::shared_ptr<SharedLink>& slot = g_links[address];
    if (!slot) slot = std::make_shared<SharedLink>(address);
    link = slot;
    // Taken with the registry's lock: a link about to be closed for want of
    // printers is either held here first, or gone from the map already.
    if (!link->TryHold()) return nullptr;
  }
  return link;
}

void ReleaseLink(const std::shared_ptr<SharedLink>& link) {
  if (link) link->Release();
}

std::optional<ZqStateChange> LiveStateOf(const std::string& address) {
  const std::shared_ptr<SharedLink> link = Find(address);
  return link ? link->LiveState() : std::nullopt;
}

PaperReply PaperReplyOf(const std::string& address) {
  const std::shared_ptr<SharedLink> link = Find(address);
  return link ? link->Reply() : PaperReply::kUnknown;
}

void CloseLinksNotIn(const std::set<std::string>& inUse) {
  std::vector<std::shared_ptr<SharedLink>> unused;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto it = g_links.begin(); it != g_links.end();) {
      // Held from here on by the closing: no device takes it meanwhile.
      if (inUse.count(it->first) == 0 && it->second->TryHold()) {
        unused.push_back(std::move(it->second));
        it = g_links.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Closed outside the registry's lock: closing waits for the watch's
  // callback, and a connection's close may take a moment.
  for (const std::shared_ptr<SharedLink>& link : unused) link->Close();
}

void CloseAllLinks() {
  std::map<std::string, std::shared_ptr<SharedLink>> all;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    all.swap(g_links);
  }
  for (auto& [address, link] : all) link->Close();
}

void SetLiveStateHandler(void (*handler)(const std::string& address)) { g_handler.store(handler); }

}  // namespace pelcor::app
