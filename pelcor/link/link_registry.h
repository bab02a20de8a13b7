#pragma once

#include <memory>

#include "link/link.h"
#include "pelcor.h"

// What a caller's ZqLink handle stands for: one Link of its own.
struct ZqLink {
  pelcor::Link link;
};

namespace pelcor {

// The ZqLink handles that are open. A handle is looked up on every call, so
// that one already closed (or never opened) is turned away with -4 instead of
// being followed; the lookup also keeps the link alive until the call ends,
// even when another thread closes it meanwhile.
class LinkRegistry {
 public:
  static LinkRegistry& Instance();

  void Add(std::shared_ptr<ZqLink> handle);
  // The handle's link, or null when it is not open.
  std::shared_ptr<ZqLink> Find(const ZqLink* handle) const;
  // Takes the handle out: later lookups fail. Null when it was not in.
  std::shared_ptr<ZqLink> Remove(const ZqLink* handle);

 private:
  struct Entries;
  LinkRegistry();
  ~LinkRegistry();
  std::unique_ptr<Entries> entries_;
};

// The Link a call works on: the process's link for a null handle, the
// handle's own while it is open, else none (link is null).
struct ResolvedLink {
  std::shared_ptr<ZqLink> keepAlive;
  Link* link = nullptr;
};
ResolvedLink ResolveLink(const ZqLink* handle);

}  // namespace pelcor
