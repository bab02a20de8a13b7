#include "link/link_access.h"

#include <utility>

#include "link/port_factory.h"
#include "pelcor.h"

namespace pelcor {

namespace {

// Builds a port with `make` and opens it in the link, unless the link is
// open already. A C caller cannot survive an exception: a port that cannot
// be built leaves the link empty, one whose opening throws stays in it, not
// open. A link that opens takes the profile given (null: the default one),
// never one left from the printer it held before.
template <typename MakePortFunction>
std::int32_t OpenIn(Link& link, ProfileHandle profile, Reopening reopening, MakePortFunction&& make) {
  const LinkLock hold(link.Mutex());
  if (link.OpenPort() != nullptr) return ZQ_STATUS_OK;
  link.Clear();  // a port left by an earlier failed opening
  link.SetProfile(std::move(profile));
  try {
    std::unique_ptr<PrinterPort> port = make();
    if (!port) return ZQ_STATUS_LINK_FAILED;
    link.Store(std::move(port));
  } catch (...) {
    link.Clear();
    return ZQ_STATUS_LINK_FAILED;
  }
  try {
    if (link.Port()->Open() < 0) return ZQ_STATUS_LINK_FAILED;
    link.Opened(reopening);
    return ZQ_STATUS_OK;
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;
  }
}

}  // namespace

std::int32_t OpenPortIn(Link& link, std::unique_ptr<PrinterPort> port, Reopening reopening) {
  return OpenIn(link, nullptr, reopening, [&] { return std::move(port); });
}

std::int32_t OpenAddressIn(Link& link, const PrinterAddress& address) {
  return OpenIn(link, address.profile, ReopeningOf(address), [&] { return MakePort(address); });
}

std::int32_t CloseLink(Link& link) {
  {
    const LinkLock hold(link.Mutex());
    if (!link.IsOpen()) return ZQ_STATUS_OK;
    link.SetClosing(true);  // no watch starts from here on
  }
  // The watch's thread may be in a callback that waits for this link: it is
  // stopped without the lock held.
  if (LinkWatcher* watcher = link.Watcher()) watcher->StopWatching();
  const LinkLock hold(link.Mutex());
  link.SetClosing(false);
  PrinterPort* port = link.Port();
  if (port == nullptr) return ZQ_STATUS_OK;
  try {
    if (port->IsOpen() && port->Close() < 0) return ZQ_STATUS_LINK_FAILED;
    link.Clear();
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;
  }
  return ZQ_STATUS_OK;
}

std::int32_t TransferStatus(const Link& link, int portResult, std::string_view action) {
  if (portResult >= 0) return portResult;
  link.RecordFailureReason(action);
  return ZQ_STATUS_LINK_FAILED;
}

std::int32_t WriteLink(Link& link, const std::uint8_t* data, std::int32_t length, int timeoutMs) {
  if (data == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const LinkLock hold(link.Mutex());
  if (link.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  return TransferStatus(link, link.Write(data, length, timeoutMs), "write to");
}

}  // namespace pelcor
