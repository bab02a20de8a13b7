// The exports of separate links (ZqLink): each call resolves its handle,
// holds that link's lock for the whole call and leaves every other link
// alone. A null handle means the process's link.
#include <cstdint>
#include <memory>
#include <new>

#include "link/last_error.h"
#include "link/process_link.h"
#include "link/link_access.h"
#include "link/link_registry.h"
#include "pelcor.h"

using pelcor::ResolvedLink;
using pelcor::ResolveLink;

extern "C" {

int32_t ZqOpenLink(const char* address, ZqLink** link) {
  if (link == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  *link = nullptr;
  if (address == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  try {
    const auto parsed = pelcor::ParsePrinterAddress(address);
    if (!parsed) return ZQ_STATUS_INVALID_ARGUMENT;
    auto opened = std::make_shared<ZqLink>();
    const int32_t status = pelcor::OpenAddressIn(opened->link, *parsed);
    if (status != ZQ_STATUS_OK) return status;
    *link = pelcor::LinkRegistry::Instance().Add(std::move(opened));
    return ZQ_STATUS_OK;
  } catch (...) {
    *link = nullptr;
    return ZQ_STATUS_LINK_FAILED;  // no memory for the link
  }
}

int32_t ZqCloseLink(ZqLink* link) {
  if (link == nullptr) return ZqCloseDevice();
  if (pelcor::CalledFromWatch(link)) return ZQ_STATUS_INVALID_ARGUMENT;
  const std::shared_ptr<ZqLink> removed = pelcor::LinkRegistry::Instance().Remove(link);
  if (!removed) return ZQ_STATUS_INVALID_ARGUMENT;
  // Waits for a call another thread is making on it; the link is freed when
  // the last such call has let go of it.
  return pelcor::CloseLink(removed->link);
}

int32_t ZqWriteLink(ZqLink* link, const uint8_t* data, int32_t length) {
  if (data == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  return pelcor::WriteLink(*target.link, data, length, pelcor::kWriteTimeoutMs);
}

int32_t ZqReadLink(ZqLink* link, uint8_t* buffer, int32_t length, int32_t timeoutMs) {
  if (buffer == nullptr || length <= 0 || timeoutMs < 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  const pelcor::LinkLock hold(target.link->Mutex());
  if (target.link->OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    const int got = target.link->Reader().ReadOther(buffer, length, timeoutMs);
    return pelcor::TransferStatus(*target.link, got, "read from");
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;
  }
}

int32_t ZqGetLinkCounters(ZqLink* link, ZqLinkCounters* counters) {
  if (counters == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  const pelcor::LinkLock hold(target.link->Mutex());
  // Read as they are: asking must not bring a failed line back.
  if (!target.link->IsOpen()) return ZQ_STATUS_NO_LINK;
  *counters = target.link->Counters();
  return ZQ_STATUS_OK;
}

int32_t ZqSendJob(ZqLink* link, const uint8_t* job, int32_t length, bool resendOnce) {
  if (job == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  pelcor::Link& open = *target.link;
  const pelcor::LinkLock hold(open.Mutex());
  if (open.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  if (open.Write(job, length, pelcor::kWriteTimeoutMs) == length) return length;
  if (!resendOnce || !open.ComesBack() || !open.ReopenLine()) {
    return pelcor::TransferStatus(open, ZQ_STATUS_LINK_FAILED, "write to");
  }
  // The second attempt counts alone: should it fail too, the counters say
  // how much of it went out, and ZqLastError why.
  open.Mutex().CurrentCall().sent = 0;
  pelcor::ClearFailureReason();
  return open.Write(job, length, pelcor::kWriteTimeoutMs) == length
             ? length
             : pelcor::TransferStatus(open, ZQ_STATUS_LINK_FAILED, "write to");
}

}  // extern "C"
