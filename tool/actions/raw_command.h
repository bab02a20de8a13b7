#pragma once

#include <cstdint>
#include <string_view>

namespace zqravelo::actions {

// Converts the typed hexadecimal text (see HexTextToBytes) and writes the
// bytes with exactly one ZqWritedata of that count; returns its status. A
// text without a complete pair gives a count of 0, which the library refuses
// (-3): nothing is sent.
std::int32_t SendHexCommand(std::string_view text);

}  // namespace zqravelo::actions
