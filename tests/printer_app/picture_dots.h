#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gs_v0_stream.h"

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

// How the printed dots differ from the expected ones (the printed width,
// the number of rows, the first dots that differ); empty when every
// certain dot matches and nearly all dots were certain, so that a
// comparison cannot pass by skipping.
std::string DotDifferences(const ExpectedDots& expected, const PrintedStream& printed);

}  // namespace pelcor::test
