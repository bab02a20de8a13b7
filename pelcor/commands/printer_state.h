#pragma once

#include <array>
#include <cstdint>

#include "link/link.h"
#include "pelcor.h"

namespace pelcor::commands {

// The named flags of the four real-time status bytes (DLE EOT 1 to 4, in
// that order), as ZqPrinterState documents them.
ZqPrinterState DecodePrinterState(const std::array<std::uint8_t, 4>& raw);

// Drops stale input, then sends DLE EOT n and reads its one-byte answer
// for n = 1..4, each answer awaited up to the read time-out. 0 with *state
// filled; -4 without an open port; -6 (and *state all false and zero) when
// a request does not go out or an answer does not come.
std::int32_t QueryPrinterState(Link& link, ZqPrinterState& state);

}  // namespace pelcor::commands
