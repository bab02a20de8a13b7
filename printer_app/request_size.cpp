// libcups keeps every string of every IPP message in one sorted pool, and
// each new string moves half of the pool along, so reading (and freeing) a
// message costs time with the square of its number of different strings:
// a request carrying 100000 different names (2 MB) kept a core busy for two
// seconds, one ten times as large would for minutes. Real requests'
// attributes take a few kilobytes (a document follows them, and is not
// counted here), so the server refuses a request whose attributes go past
// kMaxRequestAttributeBytes: PAPPL answers it "400 Bad Request" and closes
// the connection, as for any request it cannot read.
//
// This program defines ippRead itself (PAPPL reads each request with it,
// through the dynamic linker, which finds the program's definition first).
// In the server it reads through libcups's ippReadIO with a reader that
// counts the bytes; anywhere else it is libcups's own function.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "app.h"

namespace pelcor::app {

namespace {

using IppRead = ipp_state_t (*)(http_t*, ipp_t*);

constexpr std::size_t kMaxRequestAttributeBytes = 128 * 1024;
// How long a client may pause within a request's attributes.
constexpr int kReadWaitMilliseconds = 10000;

// The serving system, once it limits requests (null before).
std::atomic<pappl_system_t*> g_server{nullptr};

// One request being read on this thread: PAPPL calls ippRead again for the
// same message until the attributes are complete.
struct RequestBeingRead {
  http_t* http = nullptr;
  std::size_t bytes = 0;
  bool tooLarge = false;
};
thread_local RequestBeingRead t_request;

// libcups's reader for ippReadIO, with the count: all `length` bytes
// unless the body ends first; -1 when nothing came or the limit is passed.
// (Empty values ask for 0 bytes, and get them.)
ssize_t ReadCounted(void* context, ipp_uchar_t* buffer, size_t length) {
  if (length == 0) return 0;
  auto* request = static_cast<RequestBeingRead*>(context);
  if (request->bytes + length > kMaxRequestAttributeBytes) {
    request->tooLarge = true;
    return -1;
  }
  std::size_t total = 0;
  while (total < length && httpGetState(request->http) != HTTP_STATE_WAITING) {
    if (!httpWait(request->http, kReadWaitMilliseconds)) break;
    const ssize_t got = httpRead2(request->http, reinterpret_cast<char*>(buffer) + total, length - total);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  request->bytes += total;
  return total == 0 ? -1 : static_cast<ssize_t>(total);
}

}  // namespace

void LimitIncomingRequests(pappl_system_t* system) { g_server = system; }

}  // namespace pelcor::app

extern "C" __attribute__((visibility("default"))) ipp_state_t ippRead(http_t* http, ipp_t* ipp) {
  using namespace pelcor::app;
  static const auto libcupsOwn = reinterpret_cast<IppRead>(dlsym(RTLD_NEXT, "ippRead"));
  pappl_system_t* server = g_server;
  if (server == nullptr || http == nullptr || ipp == nullptr) {
    return libcupsOwn != nullptr ? libcupsOwn(http, ipp) : IPP_STATE_ERROR;
  }
  // A message not read from yet starts a new count (a connection carries
  // one request after another, and a new message may reuse an old address).
  RequestBeingRead& request = t_request;
  if (request.http != http || ippGetState(ipp) == IPP_STATE_IDLE) request = {http, 0, false};
  const ipp_state_t state = ippReadIO(&request, ReadCounted, httpGetBlocking(http), nullptr, ipp);
  if (state == IPP_STATE_ERROR && request.tooLarge) {
    // PAPPL's log knows no %zu.
    papplLog(server, PAPPL_LOGLEVEL_WARN, "Refused a request whose attributes take more than %d bytes.",
             static_cast<int>(kMaxRequestAttributeBytes));
  }
  return state;
}
