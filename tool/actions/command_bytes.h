#pragma once

#include <cstdint>
#include <vector>

namespace zqravelo::actions {

// One block of command bytes, written to the printer with one ZqWritedata.
using Bytes = std::vector<std::uint8_t>;

// Writes the whole block with one ZqWritedata and returns its status code.
// An empty block is not written at all and gives 0: "nothing to send".
std::int32_t WriteBlock(const Bytes& block);

}  // namespace zqravelo::actions
