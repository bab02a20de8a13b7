#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace pelcor::test {

// The dots a picture file should print as, read with pelcor's own
// decoders: black where the grey is clearly dark, white where clearly
// light, unknown in between (a dithered grey may go either way).
enum class Dot { kWhite, kBlack, kEither };
struct ExpectedDots {
  int width = 0;
  std::vector<std::vector<Dot>> rows;  // from the first row with a black dot to the last
};
std::optional<ExpectedDots> ExpectedDotsOf(const std::filesystem::path& picture);

}  // namespace pelcor::test
