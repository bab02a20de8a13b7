#pragma once

// One long-lived link for each printer address that answers status,
// shared by every device PAPPL opens on that address.
//
// Why: PAPPL opens a printer's device for each job and for each status
// look, and closes it after; many receipt printers take one TCP connection
// at a time, and the printer's live state needs a link that stays open and
// watched (ZqWatchPrinterState) between jobs. So the link outlives the
// devices: a device holds its address's link while it is open and gives it
// back when it closes; the link stays open, watched, until no printer uses
// its address any more (CloseLinksNotIn) or the server stops
// (CloseAllLinks).
//
// Locking (none of these locks is ever held while another is taken, except
// the registry's around a link's hold flag, always in that order):
//   - the registry's mutex guards the map from address to link;
//   - each link's hold mutex guards who holds it: one device at a time
//     (two printers on one address take turns: the second device's open
//     fails while the first is open, and PAPPL tries again later). Only the
//     holder calls functions of the ZqLink, or opens it again; a link is
//     closed only when nobody holds it (or at shutdown, when a late call
//     on the closed handle just fails with -4);
//   - each link's state mutex guards the state last reported by its watch.
//     The watch's callback (on the library's thread) takes only this mutex
//     and then hands the address to the change handler, which must not
//     block on anything of PAPPL's: so closing a link, which waits for the
//     callback to end, can never wait on a PAPPL lock through it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "pelcor.h"

namespace pelcor::app {

// Whether the printer answers GS r 1 (its paper sensor request), which it
// does only once it has printed everything before it: what lets a job
// count as printed.
enum class PaperReply {
  kUnknown,  // not known yet: found out on the first job (job_delivery.h)
  kAnswers,
  kSilent,   // never asked: its jobs count as printed once it received them
};

class SharedLink {
 public:
  explicit SharedLink(std::string address) : address_(std::move(address)) {}
  ~SharedLink() { Close(); }
  SharedLink(const SharedLink&) = delete;
  SharedLink& operator=(const SharedLink&) = delete;

  const std::string& Address() const { return address_; }

  // For the holder only. The link, null while it is not open.
  ZqLink* Link() const { return link_.load(); }
  // Opens the address (closing what was open before) and starts watching
  // the printer's state. ZqOpenLink's result: 0, -1, -3.
  int32_t Open();
  // Stops the watch and closes the link.
  void Close();
  // Starts the watch of a link opened while its printer did not answer
  // (nothing could be watched then); nothing when it is watched.
  void WatchIfNotWatched();

  // What the watch last reported; nothing while the link is not watched
  // or before its first report.
  std::optional<ZqStateChange> LiveState() const;

  PaperReply Reply() const { return reply_.load(); }
  void SetReply(PaperReply reply) { reply_.store(reply); }

  // The registry's: whether a device holds the link now.
  bool TryHold();
  void Release();

 private:
  static void OnStateChange(ZqLink* link, const ZqStateChange* change, void* context);

  const std::string address_;
  std::atomic<ZqLink*> link_{nullptr};
  std::atomic<PaperReply> reply_{PaperReply::kUnknown};

  std::mutex holdMutex_;
  bool held_ = false;

  mutable std::mutex stateMutex_;
  bool watched_ = false;
  std::optional<ZqStateChange> last_;
};

// How often the library asks a printer without automatic status for its
// state (DLE EOT) while its link is watched: a change shows within this.
inline constexpr int32_t kStatePollIntervalMs = 500;

// The address's link, held for a device: made when there was none (not
// opened yet: the holder opens it). Null when another device holds it.
std::shared_ptr<SharedLink> HoldLink(const std::string& address);
void ReleaseLink(const std::shared_ptr<SharedLink>& link);

// The live state of the address's link, if it has one that is watched.
std::optional<ZqStateChange> LiveStateOf(const std::string& address);

// Whether the printer at the address answers GS r, as its link found out
// (kUnknown without a link).
PaperReply PaperReplyOf(const std::string& address);

// Closes the links of every address not in `inUse` that no device holds.
void CloseLinksNotIn(const std::set<std::string>& inUse);
// Closes every link (the server stops).
void CloseAllLinks();

// Called, on the library's watching thread, with the address of each link
// whose live state changed. Set once before any link opens; it must return
// at once without waiting for PAPPL (see above).
void SetLiveStateHandler(void (*handler)(const std::string& address));

}  // namespace pelcor::app
