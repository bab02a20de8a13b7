#pragma once

#include <cstdint>

#include "link/link.h"

namespace pelcor::live {

// The slowest of these printers: the speed a wait is bounded by when the
// profile does not say.
inline constexpr int kSlowestPrintSpeedMmS = 50;
inline constexpr int kDefaultConfirmMarginMs = 2000;
// Without automatic status, the state is asked this often while waiting.
inline constexpr int kConfirmPollMs = 200;

// ZqConfirmPrinted on a link (see pelcor.h): GS r 1 behind everything sent,
// its answer awaited (by ticket: never an earlier request's) for the paper
// of the bytes sent since the last confirmed job at the profile's speed
// plus marginMs, while the printer's state is followed (its automatic
// status blocks when the link is watched that way, else DLE EOT 1..4 asked
// every kConfirmPollMs). One of ZQ_CONFIRM_...; -4 without an open link.
// Holds the link's lock for the wait.
std::int32_t ConfirmPrinted(Link& link, int marginMs);

}  // namespace pelcor::live
