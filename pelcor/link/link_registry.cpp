#include "link/link_registry.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "link/last_error.h"
#include "link/process_link.h"

namespace pelcor {

struct LinkRegistry::Entries {
  mutable std::mutex mutex;
  std::unordered_map<const ZqLink*, std::shared_ptr<ZqLink>> open;
  // Handles count up from here in steps of this size, so that they look
  // like the aligned pointers callers expect and never come back.
  std::uintptr_t lastHandle = 0x10000;
};

namespace {

constexpr std::uintptr_t kHandleStep = 16;

}  // namespace

LinkRegistry::LinkRegistry() : entries_(std::make_unique<Entries>()) {}
LinkRegistry::~LinkRegistry() = default;

LinkRegistry& LinkRegistry::Instance() {
  // Links still open at unload are closed as the registry goes.
  static LinkRegistry registry;
  return registry;
}

ZqLink* LinkRegistry::Add(std::shared_ptr<ZqLink> link) {
  const std::lock_guard hold(entries_->mutex);
  entries_->lastHandle += kHandleStep;
  // A number standing for the link, never followed as an address.
  auto* handle = reinterpret_cast<ZqLink*>(entries_->lastHandle);
  entries_->open.emplace(handle, std::move(link));
  return handle;
}

std::shared_ptr<ZqLink> LinkRegistry::Find(const ZqLink* handle) const {
  const std::lock_guard hold(entries_->mutex);
  const auto found = entries_->open.find(handle);
  return found == entries_->open.end() ? nullptr : found->second;
}

std::shared_ptr<ZqLink> LinkRegistry::Remove(const ZqLink* handle) {
  const std::lock_guard hold(entries_->mutex);
  const auto found = entries_->open.find(handle);
  if (found == entries_->open.end()) return nullptr;
  std::shared_ptr<ZqLink> removed = std::move(found->second);
  entries_->open.erase(found);
  return removed;
}

ResolvedLink ResolveLink(const ZqLink* handle) {
  if (handle == nullptr) return {nullptr, &ProcessLink()};
  std::shared_ptr<ZqLink> found = LinkRegistry::Instance().Find(handle);
  Link* link = found ? &found->link : nullptr;
  // A closed handle fails its call for no reason of the system's: a reason
  // left from an earlier call must not be taken for this one's.
  if (link == nullptr) ClearFailureReason();
  return {std::move(found), link};
}

bool CalledFromWatch(const ZqLink* handle) {
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return false;
  const LinkWatcher* watcher = target.link->Watcher();
  return watcher != nullptr && watcher->OnWatchThread();
}

}  // namespace pelcor
