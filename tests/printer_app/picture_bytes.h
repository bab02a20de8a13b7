#pragma once
// Picture files built or altered byte by byte, for headers that the
// picture writers do not make: sizes no real file has, broken checksums.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace pelcor::test {

using Bytes = std::vector<std::uint8_t>;

inline bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline void PutBigEndian(Bytes& out, std::uint32_t value, int bytes = 4) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The offset of the first occurrence of the pattern; bytes.size() when none.
inline std::size_t Find(const Bytes& bytes, std::initializer_list<std::uint8_t> pattern) {
  return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) -
                                  bytes.begin());
}

// One PNG chunk: length, type, data and the CRC of type and data.
inline Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk;
  PutBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
  PutBigEndian(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

// A well-formed PNG header claiming width x height RGB pixels, with no
// picture data after it.
inline Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  for (const Bytes& chunk : {PngChunk("IHDR", header), PngChunk("IEND", {})}) {
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  return png;
}

}  // namespace pelcor::test
