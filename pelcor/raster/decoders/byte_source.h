#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelcor::raster {

// Where a decoder takes the bytes of a picture from: a file, or a block of
// memory (the fuzz harness and the tests hand pictures over that way).
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to `size` bytes at the current position and moves past them;
  // returns how many were read (fewer only at the end of the data or on a
  // read error).
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // Moves to `offset` bytes from the start; false when it lies beyond the end.
  virtual bool Seek(std::uint64_t offset) = 0;
  // The number of bytes the source holds.
  virtual std::uint64_t Size() const = 0;
  // Where the next Read starts, in bytes from the start.
  virtual std::uint64_t Position() const = 0;

  bool ReadExact(void* buffer, std::size_t size) { return Read(buffer, size) == size; }
};

// Null when the path cannot be opened for reading or is not a regular file
// (a device or a FIFO never ends, and its size cannot be checked against the
// header's claims).
std::unique_ptr<ByteSource> OpenFileSource(const char* path);

// Reads from memory that the caller keeps alive as long as the source.
std::unique_ptr<ByteSource> MakeMemorySource(const std::uint8_t* data, std::size_t size);

}  // namespace pelcor::raster
