#include "link/parallel_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "link/bounded_io.h"

namespace pelcor {

namespace {

int LineResult(const io::TransferResult& result) {
  switch (result.status) {
    case io::Transfer::kComplete:
    case io::Transfer::kFailedLater:
      return result.count;
    case io::Transfer::kTimedOut:
      return -1;
    case io::Transfer::kWaitFailed:
      return -2;
    case io::Transfer::kFailedAtStart:
      break;
  }
  return -3;
}

}  // namespace

std::string LptDeviceName(int lptNumber) {
  const std::string variable = "PELCOR_LPT" + std::to_string(lptNumber);
  const char* named = std::getenv(variable.c_str());
  if (named != nullptr && *named != '\0') return named;
  return "/dev/lp" + std::to_string(lptNumber - 1);
}

bool ParallelLine::Open(int lptNumber) { return OpenPath(LptDeviceName(lptNumber)); }

bool ParallelLine::OpenPath(const std::string& devicePath) {
  Release();
  // No lock: the line is shared with whoever else holds it.
  fd_ = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  return fd_ >= 0;
}

void ParallelLine::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int ParallelLine::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (length <= 0) return 0;
  if (!IsHeld()) return -3;
  return LineResult(io::BoundedRead(fd_, buffer, length, timeoutMs));
}

int ParallelLine::Write(const std::uint8_t* data, int length, int timeoutMs) {
  if (length <= 0) return 0;
  if (!IsHeld()) return -3;
  return LineResult(io::BoundedWrite(fd_, data, length, timeoutMs));
}

bool ParallelLine::DropPendingInput(std::size_t limit) {
  return IsHeld() && io::DropPendingInput(fd_, limit);
}

}  // namespace pelcor
