/*
 * Moves bytes over one parallel port descriptor: opening stores it in fd_, reads and writes pass
 * it to the bounded transfers, and LineResult folds each outcome into a single int.
 */
#include "link/parallel_line.h"

#include <unistd.h>

#include "link/bounded_io.h"
#include "link/device_files.h"
#include "link/printer_port.h"

namespace pelcor {

namespace {

int LineResult(const io::TransferResult& result) {
  switch (result.status) {
    case io::Transfer::kComplete:
    // A device that fails after 100 of 300 bytes gives 100 here, so only the caller's
    // TransferResult tells that from a completed transfer.
    case io::Transfer::kFailedLater:
      return result.count;
    case io::Transfer::kTimedOut:
      return ResultNumber(PortResult::kTimedOut);
    case io::Transfer::kWaitFailed:
      return ResultNumber(PortResult::kWaitFailed);
    case io::Transfer::kFailedAtStart:
      break;
  }
  return ResultNumber(PortResult::kNotStarted);
}

}  // namespace

std::string LptDeviceName(int lptNumber) {
  return EnvironmentOr("PELCOR_LPT" + std::to_string(lptNumber),
                       "/dev/lp" + std::to_string(lptNumber - 1));
}

bool ParallelLine::Open(int lptNumber) { return OpenPath(LptDeviceName(lptNumber)); }

bool ParallelLine::OpenPath(const std::string& devicePath) {
  // Releasing first keeps a second open from leaking the old descriptor, and its close cannot
  // overwrite the errno of a failed open.
  Release();
  // No lock: the line is shared with whoever else holds it.
  fd_ = OpenShared(devicePath);
  return fd_ >= 0;
}

void ParallelLine::Release() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a repeated release, such as the destructor's, harmless: the old number may by then
  // belong to another file.
  fd_ = -1;
}

int ParallelLine::Read(std::uint8_t* buffer, int length, int timeoutMs,
                       io::TransferResult* transfer) {
  // Checked before IsHeld, so an empty read gives 0 even on a closed line; both early returns
  // leave transfer untouched.
  if (length <= 0) return 0;
  if (!IsHeld()) return ResultNumber(PortResult::kNotStarted);
  const io::TransferResult result = io::BoundedRead(fd_, buffer, length, timeoutMs);
  if (transfer != nullptr) *transfer = result;
  return LineResult(result);
}

int ParallelLine::Write(const std::uint8_t* data, int length, int timeoutMs,
                        io::TransferResult* transfer) {
  if (length <= 0) return 0;
  if (!IsHeld()) return ResultNumber(PortResult::kNotStarted);
  const io::TransferResult result = io::BoundedWrite(fd_, data, length, timeoutMs);
  if (transfer != nullptr) *transfer = result;
  return LineResult(result);
}

bool ParallelLine::DropPendingInput(std::size_t limit) {
  return IsHeld() && io::DropPendingInput(fd_, limit);
}

}  // namespace pelcor
