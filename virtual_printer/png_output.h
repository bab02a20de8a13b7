#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page.h"

namespace vprinter {

// Writes pages as one-bit greyscale PNG files (ink black, paper white).
// `border` adds that many white dots around the paper, which bar code
// readers want as a quiet zone. Throws std::runtime_error on failure.
void WritePng(const Page& page, const std::string& path, int border = 0);
// Several pages one below the other in one picture, a dashed line across
// the gap where the paper was cut.
void WritePngStrip(const std::vector<Page>& pages, const std::string& path, int border = 0);

// PNG bytes in memory (for tests and the benchmark).
std::vector<std::uint8_t> EncodePng(const Page& page, int border = 0);

}  // namespace vprinter
