#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelcor::receipt {

// The keys a property may hold, each also written by its one-letter
// abbreviation.
enum class PropertyKey { kImage, kCode, kOption, kAlign, kWidth, kBorder, kText, kCommand, kComment };

struct PropertyMember {
  PropertyKey key;
  std::string value;  // escapes resolved: bytes as written
};

// The members of a property column "{key: value; ...}". Members that
// cannot be read are named in `problems` and left out; nullopt when the
// braces do not close (nothing of the column counts then).
std::optional<std::vector<PropertyMember>> ReadProperty(std::string_view column,
                                                       std::vector<std::string>& problems);

// Standard base64 (spaces and line ends between the characters allowed);
// nullopt for anything else.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace pelcor::receipt
