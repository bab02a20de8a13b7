#include "link/capture_file_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelcor {

namespace {

// The bytes written; fewer (errno set) when a write failed.
int WriteAll(int fd, const std::uint8_t* data, int length) {
  int done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(length - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<int>(n);
  }
  return done;
}

// Opens the capture for appending, or -1 when the name does not lead
// straight to a regular file. O_NOFOLLOW refuses a symbolic link in the last
// component; O_NONBLOCK keeps a FIFO from holding the caller (without a
// reader it fails the opening, with one fstat turns it away), so a write
// never blocks and never meets a closed pipe (no SIGPIPE).
int OpenRegularForAppend(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;  // no capture file: what the write reports
    return -1;
  }
  return fd;
}

}  // namespace

int CaptureFilePort::Open() {
  // Remove the old capture (or a symbolic link in its place, never
  // followed); whatever cannot be removed (a folder of that name, a file in
  // a read-only folder) makes the exclusive creation fail. Anything else at
  // that path (a device node, a pipe, a socket) is no capture: it is left
  // alone and the opening fails, so that a capture address can never
  // delete a device.
  struct stat existing {};
  if (::lstat(fileName_.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
      Failed(PortResult::kFailed, EEXIST, "open");  // something that is no capture is there
      return ResultNumber(PortResult::kFailed);
    }
    ::unlink(fileName_.c_str());
  }
  const int fd =
      ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    Failed(PortResult::kFailed, errno, "open");
    return ResultNumber(PortResult::kFailed);
  }
  ::close(fd);
  SetOpen(true);
  SetLastResult(PortResult::kOk);
  return ResultNumber(PortResult::kOk);
}

int CaptureFilePort::Close() {
  SetOpen(false);
  return 0;
}

int CaptureFilePort::Read(std::uint8_t* buffer, int length, int /*timeoutMs*/) {
  std::memset(buffer, 0, static_cast<size_t>(length));
  return length;
}

// The capture holds exactly the bytes written (no line-end translation):
// raster data routinely contains 0x0A, and a capture must show what the
// printer would have received. A write that does not land whole fails;
// LastWriteSent says how much of it landed.
int CaptureFilePort::Write(const std::uint8_t* data, int length, int /*timeoutMs*/) {
  SetLastWriteSent(0);
  const int fd = OpenRegularForAppend(fileName_);
  if (fd < 0) {
    Failed(PortResult::kFailed, errno, "open");
    return ResultNumber(PortResult::kFailed);
  }
  const int written = WriteAll(fd, data, length);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  SetLastWriteSent(written);
  if (written == length && closed) {
    SetLastResult(PortResult::kOk);
    return length;
  }
  Failed(PortResult::kFailed, written != length ? writeError : errno, "write to");
  return ResultNumber(PortResult::kFailed);
}

std::string CaptureFilePort::Where() const { return fileName_; }

}  // namespace pelcor
