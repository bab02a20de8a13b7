#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelcor::test {

// `length` bytes start, start + 1, ... wrapping at 251: a prime period, so
// that a block shifted, repeated or cut at a power-of-two boundary never
// matches the original.
std::vector<std::uint8_t> Pattern(std::size_t length, std::size_t start = 0);

}  // namespace pelcor::test
