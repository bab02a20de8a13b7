#include "link/name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pelcor {

void AddressListDeleter::operator()(addrinfo* list) const { ::freeaddrinfo(list); }

namespace {

addrinfo TcpHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | flags;
  return hints;
}

// glibc's lookup status as an error number for LastError. A lookup thread's
// own errno does not reach this thread, so a system error says no more than
// "no address".
int LookupError(int status) { return status == EAI_MEMORY ? ENOMEM : ENXIO; }

// One request to glibc's lookup threads and everything it points to. glibc
// reads the name, service and hints and writes the status and the result
// while the request runs, so the object stays where it is (no copies, no
// moves) until glibc is done with it.
class LookupRequest {
 public:
  LookupRequest(const std::string& host, std::uint16_t port)
      : host_(host), service_(std::to_string(port)), hints_(TcpHints(0)) {
    request_.ar_name = host_.c_str();
    request_.ar_service = service_.c_str();
    request_.ar_request = &hints_;
  }
  ~LookupRequest() {
    if (request_.ar_result != nullptr) ::freeaddrinfo(request_.ar_result);
  }
  LookupRequest(const LookupRequest&) = delete;
  LookupRequest& operator=(const LookupRequest&) = delete;

  gaicb* Request() { return &request_; }
  bool Running() { return ::gai_error(&request_) == EAI_INPROGRESS; }
  AddressList TakeResult() { return AddressList(std::exchange(request_.ar_result, nullptr)); }

 private:
  const std::string host_;
  const std::string service_;
  const addrinfo hints_;
  gaicb request_{};
};

// Requests given up on while glibc was still running them. Each is freed by
// a later lookup once glibc has finished it. The list itself is never
// destroyed: a request still running when the process exits (or the
// library is unloaded) must keep its memory.
class AbandonedLookups {
 public:
  void Keep(std::unique_ptr<LookupRequest> request) {
    const std::lock_guard hold(mutex_);
    requests_.push_back(std::move(request));
  }
  void FreeFinished() {
    const std::lock_guard hold(mutex_);
    std::erase_if(requests_, [](const auto& request) { return !request->Running(); });
  }
  std::size_t Count() {
    const std::lock_guard hold(mutex_);
    return requests_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<LookupRequest>> requests_;
};

AbandonedLookups& Abandoned() {
  static auto* const list = new AbandonedLookups;
  return *list;
}

// A numeric address needs no lookup, and so no thread.
AddressList NumericAddresses(const std::string& host, std::uint16_t port) {
  const addrinfo hints = TcpHints(AI_NUMERICHOST);
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return nullptr;
  return AddressList(list);
}

// Waits until the request is done or the deadline has passed.
void AwaitLookup(LookupRequest& lookup, const io::Deadline& deadline) {
  const gaicb* const waitList[] = {lookup.Request()};
  while (lookup.Running()) {
    const int left = deadline.RemainingMs();
    if (left == 0) return;
    const timespec wait{left / 1000, static_cast<long>(left % 1000) * 1000000L};
    // Returns when the request is done, at the time-out or on a signal; the
    // loop looks again in every case.
    ::gai_suspend(waitList, 1, &wait);
  }
}

// Calls off a request whose time is up. One that glibc is already running
// cannot be stopped: it goes to the abandoned list with its memory.
void GiveUp(std::unique_ptr<LookupRequest> lookup) {
  if (::gai_cancel(lookup->Request()) == EAI_NOTCANCELED) Abandoned().Keep(std::move(lookup));
}

}  // namespace

LookupResult LookUpTcpAddresses(const std::string& host, std::uint16_t port,
                                const io::Deadline& deadline) {
  if (AddressList numeric = NumericAddresses(host, port)) return {std::move(numeric), 0};
  Abandoned().FreeFinished();
  auto lookup = std::make_unique<LookupRequest>(host, port);
  gaicb* requests[] = {lookup->Request()};
  sigevent noNotice{};
  noNotice.sigev_notify = SIGEV_NONE;
  const int started = ::getaddrinfo_a(GAI_NOWAIT, requests, 1, &noNotice);
  if (started != 0) {
    GiveUp(std::move(lookup));  // glibc may have marked it running without taking it
    return {nullptr, LookupError(started)};
  }
  AwaitLookup(*lookup, deadline);
  if (lookup->Running()) {
    GiveUp(std::move(lookup));
    return {nullptr, ETIMEDOUT};
  }
  const int status = ::gai_error(lookup->Request());
  if (status != 0) return {nullptr, LookupError(status)};
  return {lookup->TakeResult(), 0};
}

std::size_t AbandonedLookupCount() {
  Abandoned().FreeFinished();
  return Abandoned().Count();
}

}  // namespace pelcor
