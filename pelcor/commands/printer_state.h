#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "link/link.h"
#include "pelcor.h"

namespace pelcor::commands {

// The named flags of the four real-time status bytes (DLE EOT 1 to 4, in
// that order), as ZqPrinterState documents them. The one decoder of the
// printer's state: automatic status blocks are turned into these bytes
// first (RealTimeBytesOfBlock).
ZqPrinterState DecodePrinterState(const std::array<std::uint8_t, 4>& raw);

// Why a printer in this state does not print now, and the paper warning:
// the ZQ_NOT_READY_... and ZQ_WARN_... bits (see pelcor.h).
std::int32_t ReadinessReasons(const ZqPrinterState& state);

// The DLE EOT 1..4 bytes that say what an automatic status block says
// (each with its fixed bits 1 and 4 set): drawer and offline to n=1; cover,
// feed button, a paper end's stop and any error to n=2; the errors to n=3
// (the mechanical error to bit 2); the roll sensors to n=4, each sensor bit
// to its own bit.
std::array<std::uint8_t, 4> RealTimeBytesOfBlock(const std::array<std::uint8_t, 4>& block);

// The DLE EOT 1..4 bytes of a state's flags (the inverse of
// DecodePrinterState, bits it does not name clear).
std::array<std::uint8_t, 4> RealTimeBytesOf(const ZqPrinterState& state);

// The byte a printer in this state answers GS r n with: n 1 (or 49) the
// roll sensors, laid out as an automatic status block's third byte; n 2
// (or 50) the drawer connector's pin. Nothing for any other n.
std::optional<std::uint8_t> PaperSensorReply(const ZqPrinterState& state, int n);

// Sends DLE EOT n and takes its answer for n = 1..4 in turn, each awaited
// up to ZQ_READ_TIMEOUT_MS, without dropping unread input first (a watch's
// poll between calls); the four bytes, or nullopt when a request does not
// go out or an answer does not come. With the link's lock held.
std::optional<std::array<std::uint8_t, 4>> AskRealTimeStatus(Link& link);

// Drops stale input, then asks as AskRealTimeStatus. 0 with *state
// filled; -4 without an open port; -6 (and *state all false and zero) when
// a request does not go out or an answer does not come.
std::int32_t QueryPrinterState(Link& link, ZqPrinterState& state);

}  // namespace pelcor::commands
