#pragma once

#include <memory>
#include <mutex>

#include "link/printer_port.h"
#include "profiles/printer_profile.h"

namespace pelcor {

// One link to one printer: the port it goes through and the lock that keeps
// its callers apart. The process's link (ZqOpenDevice's) is one Link, every
// ZqLink holds another; the exports reach a port only through a Link whose
// lock they hold, so two threads never drive one port at once while
// separate links run side by side.
//
// The lock is recursive because exports call each other on the same link
// (the status query writes through ZqWritedata, for instance).
//
// A Link is empty, holds a port that failed to open, or holds an open port.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  // An open line is closed before the port object is destroyed (the
  // process's link: at unload or exit).
  ~Link();

  // Held for the whole of an export; see LinkLock.
  std::recursive_mutex& Mutex() { return mutex_; }

  PrinterPort* Port() const { return port_.get(); }
  // The port, when the link holds one that reports itself open; else null.
  PrinterPort* OpenPort() const;
  void Store(std::unique_ptr<PrinterPort> port) { port_ = std::move(port); }
  void Clear() { port_.reset(); }

  // The model the caller said this printer is (the address's profile), or
  // null when none was named; the composing functions then use the default
  // profile.
  const ProfileHandle& Profile() const { return profile_; }
  void SetProfile(ProfileHandle profile) { profile_ = std::move(profile); }

 private:
  std::recursive_mutex mutex_;
  std::unique_ptr<PrinterPort> port_;
  ProfileHandle profile_;
};

// Held for the length of one export on one link.
using LinkLock = std::lock_guard<std::recursive_mutex>;

}  // namespace pelcor
