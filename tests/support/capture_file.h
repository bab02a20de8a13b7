#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pelcor::test {

// The whole content of a file as bytes (empty when it does not exist).
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Bytes from a list of values: Bytes({0x1B, 0x40}).
inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace pelcor::test
