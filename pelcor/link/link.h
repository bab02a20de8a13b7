#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "link/paper_advance.h"
#include "link/printer_port.h"
#include "link/reply_reader.h"
#include "pelcor.h"
#include "profiles/printer_profile.h"

namespace pelcor {

// The lock of a link. Recursive, because exports call each other on the
// same link (the status query writes through ZqWritedata, for instance);
// it also knows where a call begins: the outermost lock of a thread starts
// a call, and what the call sent and whether it has tried to bring a failed
// line back are counted from there.
class LinkMutex {
 public:
  struct Call {
    std::int64_t sent = 0;      // bytes this call handed to the line
    bool reopenTried = false;   // a failed line is opened again once a call
  };

  void lock();
  bool try_lock();
  void unlock();
  bool HeldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }
  // Only while held.
  Call& CurrentCall() { return call_; }

 private:
  void Enter();

  std::recursive_mutex mutex_;
  int depth_ = 0;
  std::atomic<std::thread::id> owner_{};
  Call call_;
};

// Whether a link's line may come back after it failed, and how long its
// opening again may take.
struct Reopening {
  bool comesBack = false;
  int boundMs = 0;
};

// What watches a link's printer state (see live/state_watch.h); the link
// tells it of its line and stops it before closing.
class LinkWatcher {
 public:
  virtual ~LinkWatcher() = default;
  // Ends the watching and waits for its thread; never with the link's lock
  // held, never from the watch's own thread.
  virtual void StopWatching() = 0;
  // From any thread, once for each failure.
  virtual void OnLineFailed() = 0;
  // With the link's lock held, after the line opened again.
  virtual void OnLineBack() = 0;
  virtual bool OnWatchThread() const = 0;
};

// One link to one printer: the port it goes through, the lock that keeps
// its callers apart, the reader that sorts what the printer sends, and what
// the link has moved and suffered. The process's link (ZqOpenDevice's) is
// one Link, every ZqLink holds another; the exports reach a port only
// through a Link whose lock they hold, so two threads never drive one port
// at once while separate links run side by side. (A watch's thread reads
// the port without the lock, through the reader, while a caller writes:
// every port kind takes a read and a write at once, see reply_reader.h.)
//
// A Link is empty, holds a port that failed to open, or holds an open
// port. A port of a kind that comes back (socket, USB, serial) whose line
// failed stays in the link: the next call closes it and opens it again.
class Link {
 public:
  Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  // Stops a watch, then closes an open line before the port object is
  // destroyed (the process's link: at unload or exit).
  ~Link();

  // Held for the whole of an export; see LinkLock.
  LinkMutex& Mutex() { return mutex_; }

  PrinterPort* Port() const { return port_.get(); }
  // The port to use, with the lock held, or null when the link is not
  // open. A port that comes back is returned even when its line is down:
  // when it failed (or reports itself closed), the first call to ask for it
  // opens it again first, within its bound, and a line that does not come
  // back then fails that call's transfers (-1).
  PrinterPort* OpenPort();
  // True while the link is open in the callers' sense (see OpenPort),
  // without trying to bring a failed line back.
  bool IsOpen() const;
  // Stores a port, open or not, that does not come back, as the port of
  // this link.
  void Store(std::unique_ptr<PrinterPort> port);
  // The stored port opened: counters start again, and a kind that comes
  // back is marked so.
  void Opened(Reopening reopening);
  void Clear();
  bool ComesBack() const { return reopening_.comesBack; }

  // The model the caller said this printer is (the address's profile), or
  // null when none was named; the composing functions then use the default
  // profile.
  const ProfileHandle& Profile() const { return profile_; }
  void SetProfile(ProfileHandle profile);

  // Every byte to the printer goes through here, with the lock held: the
  // port's result. Counts what went out (for this call and the link),
  // follows the paper it feeds, and marks a failed line.
  int Write(const std::uint8_t* data, int length, int timeoutMs);
  ReplyReader& Reader() { return reader_; }
  PaperAdvance& Paper() { return paper_; }

  // The line failed (a write, a read, the watch's thread found it).
  void OnLineFailed(int error);
  // This call failed without the line failing (a write that timed out on a
  // printer that is there): only the counters say so.
  void OnCallFailed(int error);
  bool LineFailed() const { return lineFailed_.load(); }
  // Closes a port that comes back and opens it again within its bound,
  // with the lock held; true when it is open again.
  bool ReopenLine();

  ZqLinkCounters Counters() const;
  // A call of this thread is failing on the line: when nothing recorded
  // why (another thread, the watch's, found the failure), records the
  // link's last error against `action` ("write to") for ZqLastError.
  void RecordFailureReason(std::string_view action) const;

  // The link's watcher, made once and kept until the link is destroyed.
  LinkWatcher* Watcher() const { return watcherView_.load(); }
  void InstallWatcher(std::unique_ptr<LinkWatcher> watcher);
  // Set while the link is being closed: no watch starts meanwhile.
  void SetClosing(bool closing) { closing_ = closing; }
  bool Closing() const { return closing_.load(); }

 private:
  void ConfigurePaper();

  LinkMutex mutex_;
  std::unique_ptr<PrinterPort> port_;
  ProfileHandle profile_;
  Reopening reopening_;
  ReplyReader reader_;
  PaperAdvance paper_;
  std::atomic<bool> lineFailed_{false};
  std::atomic<bool> closing_{false};

  mutable std::mutex countersMutex_;
  ZqLinkCounters counters_{};

  std::unique_ptr<LinkWatcher> watcher_;
  std::atomic<LinkWatcher*> watcherView_{nullptr};
};

// Held for the length of one export on one link.
using LinkLock = std::lock_guard<LinkMutex>;

}  // namespace pelcor
