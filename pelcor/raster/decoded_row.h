#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelcor::raster {

// The buffer that one decoded row of BGRA pixels is read into. It starts 4
// bytes past a 64-byte boundary on purpose: the SIMD colour conversion of
// libjpeg-turbo writes rows that start on a 16-byte boundary with
// non-temporal stores, which bypass the cache, so the packer reading the row
// right afterwards would wait for memory on every row. Off that boundary the
// row is written through the cache and is still there when it is packed.
class DecodedRow {
 public:
  explicit DecodedRow(int width);
  std::uint8_t* Data() { return data_; }

 private:
  static constexpr std::size_t kBoundary = 64;
  static constexpr std::size_t kPastBoundary = 4;
  std::vector<std::uint8_t> storage_;
  std::uint8_t* data_ = nullptr;
};

}  // namespace pelcor::raster
