#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actions/command_bytes.h"

namespace zqravelo::actions {

// GS ( A n=0 m=6 and GS I 67 (the printer's name, answered 5F name 00).
const Bytes& FirstIdentityRequest();
const Bytes& NameRequest();

// Each reply is read into a zeroed buffer of this many bytes.
inline constexpr std::int32_t kIdentityReplySize = 10;

// The text of a reply that read readCount bytes into its buffer: the bytes
// received up to the first NUL. A reply without NUL gives exactly the bytes
// received, never more than the buffer holds.
std::string ReplyText(const std::uint8_t* buffer, std::int32_t readCount);

// Asks both identity questions, dropping unread input before each, and
// returns the name reply, a line feed, and the first reply, as the raw
// bytes the printer sent. Returns nothing when either read gives 0 bytes or
// fails; both requests are sent regardless.
std::optional<std::string> QueryPrinterVersion();

}  // namespace zqravelo::actions
