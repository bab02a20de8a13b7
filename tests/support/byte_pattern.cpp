/*
 * Computes each byte from its index alone, as (start + i) % 251: 250 is followed by 0.
 */
#include "support/byte_pattern.h"

namespace pelcor::test {

std::vector<std::uint8_t> Pattern(std::size_t length, std::size_t start) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((start + i) % 251);
  return bytes;
}

}  // namespace pelcor::test
