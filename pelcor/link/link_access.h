#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "link/link.h"
#include "link/printer_address.h"

namespace pelcor {

// Opening, closing and writing on any Link, shared by the process's link
// exports (ZqOpenDevice, ZqWritedata, ...) and the ZqLink exports. Each
// function takes the link's lock itself and returns a status code of
// pelcor.h; none lets an exception out.

// Puts `port` into an empty or failed link and opens it: 0 or -1. A port
// whose opening fails stays in the link, not open, until the next opening.
// The link's profile goes back to the default one. `reopening` says
// whether the line comes back after a failure.
std::int32_t OpenPortIn(Link& link, std::unique_ptr<PrinterPort> port, Reopening reopening = {});
// Builds the port the address names and opens it in the link (see
// OpenPortIn), the link taking the address's profile: 0 or -1. With the
// link already open: 0, nothing changes (its profile neither).
std::int32_t OpenAddressIn(Link& link, const PrinterAddress& address);
// Stops the link's watch (automatic status switched off first), then
// closes an open port and forgets it: 0 or -1 (the port stays then). A
// line that failed and did not come back closes without complaint. Not
// from the watch's own thread.
std::int32_t CloseLink(Link& link);
// The status code of pelcor.h for a port's transfer result: the count, or
// -1 for every way a transfer fails (the port's LastResult and ZqLastError
// tell which); records the link's reason when the call has none yet.
std::int32_t TransferStatus(const Link& link, int portResult, std::string_view action);

// The count written, -1 when the port fails, -3 for bad arguments, -4
// without an open port.
std::int32_t WriteLink(Link& link, const std::uint8_t* data, std::int32_t length, int timeoutMs);

}  // namespace pelcor
