/*
 * Supplies picture bytes from a regular file through stdio or from a block of memory, both behind
 * the ByteSource interface. The two factories at the end build the sources; a null result means
 * that the file was refused. Each source has a single position that Read advances and Seek sets,
 * so code that reads ahead must seek back before another reader takes over. The size is fixed when
 * the source is made.
 */
#include "raster/decoders/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace pelcor::raster {
namespace {

// A regular file read through stdio: its buffering keeps the many small
// reads of the GIF and PNG libraries cheap.
class FileSource final : public ByteSource {
 public:
  // Takes over `file`: the destructor closes it, hence no copies, which would close it twice.
  FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  ~FileSource() override { std::fclose(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(void* buffer, std::size_t size) override {
    return size == 0 ? 0 : std::fread(buffer, 1, size, file_);
  }
  bool Seek(std::uint64_t offset) override {
    // fseeko itself accepts offsets past the end of a file, so the bound is checked here; the end
    // itself is allowed.
    if (offset > size_) return false;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
  }
  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override {
    const off_t at = ftello(file_);
    return at < 0 ? size_ : static_cast<std::uint64_t>(at);
  }

 private:
  std::FILE* file_;
  std::uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Read(void* buffer, std::size_t size) override {
    // position_ never exceeds size_, so the subtraction cannot wrap. With 10 bytes held and
    // position_ at 8, a request for 5 gives 2.
    const std::size_t count = size < size_ - position_ ? size : size_ - position_;
    if (count > 0) std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return count;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > size_) return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const char* path) {
  if (path == nullptr) return nullptr;
  // Non-blocking, so that a FIFO without a writer cannot hold the open;
  // it is then refused as not a regular file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Once this succeeds, the stream owns the descriptor and fclose releases both; on failure the
  // descriptor still has to be closed here.
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileSource>(file, static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<ByteSource> MakeMemorySource(const std::uint8_t* data, std::size_t size) {
  // A null block becomes an empty source, whatever size was passed.
  return std::make_unique<MemorySource>(data, data == nullptr ? 0 : size);
}

}  // namespace pelcor::raster
