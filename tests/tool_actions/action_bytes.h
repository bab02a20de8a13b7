#pragma once
// Bytes written as the dialog's actions tests compare them.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/capture_file.h"

namespace zqravelo::actions::test {

// Bytes from a list of values: Hex({0x1B, 0x40}). (A function named Bytes
// would hide the actions' own Bytes type here.)
inline std::vector<std::uint8_t> Hex(std::initializer_list<int> values) { return pelcor::test::Bytes(values); }

inline std::vector<std::uint8_t> ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

inline void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace zqravelo::actions::test
