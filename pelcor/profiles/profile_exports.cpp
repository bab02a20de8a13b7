// The exports that choose, name and find printer profiles, and ask a
// printer who it is. A null link is the process's link.
#include <algorithm>
#include <cstring>
#include <string>

#include "commands/identity_query.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"

namespace {

// Copies text and its NUL into a caller's buffer: the length copied, or -3
// when the buffer is missing or cannot hold it all (nothing is cut short:
// a cut name would name another profile, or none).
int32_t CopyOut(const std::string& text, char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  if (text.size() + 1 > static_cast<std::size_t>(length)) return ZQ_STATUS_INVALID_ARGUMENT;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int32_t>(text.size());
}

}  // namespace

extern "C" {

int32_t ZqSetLinkProfile(ZqLink* link, const char* name) {
  if (name == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  try {
    pelcor::ProfileHandle profile = pelcor::FindProfile(name);
    if (!profile) return ZQ_STATUS_INVALID_ARGUMENT;
    const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
    if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
    const pelcor::LinkLock hold(target.link->Mutex());
    if (target.link->OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
    target.link->SetProfile(std::move(profile));
    return ZQ_STATUS_OK;
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

int32_t ZqGetLinkProfileName(ZqLink* link, char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  try {
    const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
    if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
    const pelcor::LinkLock hold(target.link->Mutex());
    if (target.link->OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
    return CopyOut(pelcor::ProfileOrDefault(target.link->Profile())->name, buffer, length);
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

int32_t ZqQueryIdentity(ZqLink* link, int32_t which, char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  buffer[0] = '\0';
  try {
    const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
    if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
    std::string text;
    const int32_t status = pelcor::commands::QueryIdentity(*target.link, which, text);
    if (status != ZQ_STATUS_OK) return status;
    // The answer is asked for and read whole even when the buffer turns out
    // too small, so that it cannot be taken for the next request's answer.
    return CopyOut(text, buffer, length);
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

int32_t ZqFindProfileForIdentity(const char* maker, const char* model, char* buffer, int32_t length) {
  if (maker == nullptr || model == nullptr || buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  buffer[0] = '\0';
  try {
    const pelcor::ProfileHandle found = pelcor::ProfileForIdentity(maker, model);
    if (!found) return ZQ_STATUS_NOT_DONE;
    return CopyOut(found->name, buffer, length);
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

int32_t ZqGetProfileNames(char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  buffer[0] = '\0';
  try {
    std::string names;
    for (const std::string& name : pelcor::ProfileNames()) names += name + '\n';
    return CopyOut(names, buffer, length);
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

}  // extern "C"
