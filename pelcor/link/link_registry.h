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
//
// A handle is a number of the registry's, never the link's address, and no
// number is given twice in the life of the process: the memory of a closed
// link comes back for the next one opened, so an address as handle let a
// thread still writing on a closed link write on the new one.
class LinkRegistry {
 public:
  static LinkRegistry& Instance();

  // The new handle for the link.
  ZqLink* Add(std::shared_ptr<ZqLink> link);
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

// True on the thread of the link's watch (a callback): the link must not be
// closed from there.
bool CalledFromWatch(const ZqLink* handle);

}  // namespace pelcor
