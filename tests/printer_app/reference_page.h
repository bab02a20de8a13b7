#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "picture_dots.h"

namespace pelcor::test {

// The page a receipt prints as on an emulator of its own that nothing
// disturbs (its pages written in `folder`, which goes afterwards); nothing
// when it prints other than one page.
std::optional<ExpectedDots> ReferencePage(const std::filesystem::path& folder, const std::string& receipt);

}  // namespace pelcor::test
