#pragma once

#include "link/link.h"

namespace pelcor {

// The process's link: the one ZqOpenDevice and ZqOpenDeviceAt open and every
// command and picture export without a link argument works on. Every export
// holds its lock for the whole call, so calls from several threads wait for
// each other instead of meeting inside a port.
using DeviceSlot = Link;

DeviceSlot& CurrentSlot();

// Fixed time-outs of the library, in milliseconds.
inline constexpr int kWriteTimeoutMs = 20000;
inline constexpr int kReadTimeoutMs = 1000;

}  // namespace pelcor
