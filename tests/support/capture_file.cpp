/*
 * Reads in binary through stream iterators; a stream that failed to open is at its end already.
 */
#include "support/capture_file.h"

#include <fstream>
#include <iterator>

namespace pelcor::test {

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pelcor::test
