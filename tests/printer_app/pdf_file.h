#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelcor::test {

// Writes a one-page PDF of widthMm x heightMm whose lines of text (Courier,
// the size given in points, from the top left corner) are what a point of
// sale program's receipt would hold. Only PDF's standard fonts are used, so
// every PDF reader draws it without embedded fonts.
bool WriteTextPdf(const std::filesystem::path& path, double widthMm, double heightMm,
                  const std::vector<std::string>& lines, double fontPoints);

}  // namespace pelcor::test
