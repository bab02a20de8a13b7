#pragma once

#include "link/link.h"
#include "pelcor.h"

namespace pelcor {

// The process's link: the one ZqOpenDevice and ZqOpenDeviceAt open and every
// command and picture export without a link argument works on. Every export
// holds its lock for the whole call, so calls from several threads wait for
// each other instead of meeting inside a port.

Link& ProcessLink();

// The library's fixed time-outs, as pelcor.h announces them to callers.
inline constexpr int kWriteTimeoutMs = ZQ_WRITE_TIMEOUT_MS;
inline constexpr int kReadTimeoutMs = ZQ_READ_TIMEOUT_MS;

}  // namespace pelcor
