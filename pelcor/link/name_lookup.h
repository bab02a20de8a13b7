#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/bounded_io.h"

struct addrinfo;

// Turning a printer's host name into addresses within the caller's time.
//
// The system resolver has time-outs of its own (5 s per name server and
// attempt, as a rule) that no caller can shorten, so a name server that
// does not answer would hold an opening far beyond its time-out. The lookup
// therefore runs as a request to glibc's own lookup threads
// (getaddrinfo_a); the caller waits for it until its deadline and then
// gives up. A request that is already running cannot be called off: it is
// kept, with every byte it may still write to, until glibc reports it
// finished, and freed by a later lookup. So nothing of this library runs
// after the caller gave up (the library may even be unloaded by then), and
// glibc never writes into memory that was freed.
namespace pelcor {

struct AddressListDeleter {
  void operator()(addrinfo* list) const;
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

struct LookupResult {
  AddressList addresses;  // null when the lookup failed
  // Why it failed: ETIMEDOUT when the deadline came first, ENXIO when the
  // name has no address (or the resolver gave up), else the system's error.
  int error = 0;
};

// The TCP addresses of `host` (a name or a numeric address) on `port`.
// Numeric addresses are converted at once, without any lookup.
LookupResult LookUpTcpAddresses(const std::string& host, std::uint16_t port,
                                const io::Deadline& deadline);

// Lookups given up on that glibc has not finished yet (for tests).
std::size_t AbandonedLookupCount();

}  // namespace pelcor
