#pragma once

#include <span>
#include <string_view>

namespace pelcor {

// One profile file as the build found it in pelcor/profiles/models: its
// name (the file's, without ".profile") and its text, compiled in so that
// the library knows every shipped model without being installed.
struct BuiltinProfileFile {
  std::string_view fileName;  // "generic-80mm.profile"
  std::string_view text;
};

// Every shipped profile file, sorted by name (the generated
// builtin_profiles.cpp).
std::span<const BuiltinProfileFile> BuiltinProfileFiles();

}  // namespace pelcor
