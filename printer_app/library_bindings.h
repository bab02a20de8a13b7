#pragma once

// Whether a library loaded in this process reaches given functions through
// the dynamic linker: a relocation (GLOB_DAT or JUMP_SLOT) that names the
// function, with its slot holding the expected definition. The program's
// stand-ins (stand_ins.cpp) depend on it; a library that calls its own copy
// directly has no such relocation and would never reach them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelcor::app {

struct ExpectedBinding {
  std::string name;
  const void* address;  // the definition the library's calls must reach
};

struct UnboundCall {
  std::string name;
  std::string why;
};

// The expected bindings the first loaded object whose file name contains
// libraryNamePart does not have; nullopt when no such object is loaded.
std::optional<std::vector<UnboundCall>> CallsNotBound(std::string_view libraryNamePart,
                                                      const std::vector<ExpectedBinding>& expected);

}  // namespace pelcor::app
