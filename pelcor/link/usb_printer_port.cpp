#include "link/usb_printer_port.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "link/last_error.h"

#include "link/bounded_io.h"
#include "link/device_files.h"
#include "link/usb_device_search.h"

namespace pelcor {

namespace {

// More than any reply a printer gives; bounds a discard on a device that
// keeps sending.
constexpr std::size_t kDiscardLimit = 1 << 20;

}  // namespace

UsbPrinterPort::~UsbPrinterPort() { Close(); }

int UsbPrinterPort::Open() {
  if (IsOpen()) return 0;
  if (!nodePath_.empty()) {
    fd_ = OpenExclusive(nodePath_);
    if (fd_ < 0) {
      Failed(PortResult::kFailed, errno, "open");
      return ResultNumber(PortResult::kFailed);
    }
  } else {
    const UsbDeviceSearch search(UsbSearchRoots::FromEnvironment());
    const auto printer = search.Open(deviceIndex_, ids_);
    if (!printer) {
      Failed(PortResult::kFailed, errno, "open");
      return ResultNumber(PortResult::kFailed);
    }
    fd_ = printer->fd;
    openedNode_ = printer->nodePath;
  }
  SetOpen(true);
  SetLastResult(PortResult::kOk);
  return ResultNumber(PortResult::kOk);
}

int UsbPrinterPort::Close() {
  // Releases the exclusive lock too, once no process holds the opening:
  // the lock belongs to the open file, which a forked child shares with
  // its parent, so a child closing its copy leaves the parent's hold. Close
  // does nothing else to the device, in any process.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openedNode_.clear();
  lost_ = false;
  SetOpen(false);
  return 0;
}

int UsbPrinterPort::DiscardInput() {
  if (!IsOpen()) return -1;
  return io::DropPendingInput(fd_, kDiscardLimit) ? 0 : -1;
}

UsbPrinterPort::ReadEnd UsbPrinterPort::ReadOnce(std::uint8_t* buffer, int length, int timeoutMs,
                                                 int& count) {
  const io::TransferResult result = io::BoundedRead(fd_, buffer, length, timeoutMs);
  count = result.count;
  switch (result.status) {
    case io::Transfer::kComplete:
      if (count > 0) return ReadEnd::kBytes;
      // Nothing, at once: the end of input of a node that hung up, or an
      // empty message from a device that is still there.
      if (!io::HungUp(fd_)) return ReadEnd::kEmpty;
      Lost(PortResult::kFailed, EIO, "read from");
      return ReadEnd::kFailed;
    case io::Transfer::kTimedOut:
      return ReadEnd::kTimedOut;
    case io::Transfer::kWaitFailed:
      Lost(PortResult::kWaitFailed, result.error, "wait to read from");
      return ReadEnd::kWaitFailed;
    case io::Transfer::kFailedAtStart:
    case io::Transfer::kFailedLater:
      break;
  }
  Lost(PortResult::kFailed, result.error, "read from");
  return ReadEnd::kFailed;
}

int UsbPrinterPort::Lost(PortResult result, int error, std::string_view action) {
  Failed(result, error, action);
  lost_ = true;
  return ResultNumber(PortResult::kFailed);
}

int UsbPrinterPort::AlreadyLost(std::string_view action) {
  // Its reason was recorded when the device went, maybe on another thread
  // (a watch's): this call says so again.
  if (lost_) RecordSystemFailure(LastError(), action, Where());
  SetLastResult(PortResult::kFailed);
  return ResultNumber(PortResult::kFailed);
}

std::string UsbPrinterPort::Where() const {
  if (!nodePath_.empty()) return nodePath_;
  if (!openedNode_.empty()) return openedNode_;
  char ids[64];
  std::snprintf(ids, sizeof ids, "the USB printer %04x:%04x #%d", static_cast<unsigned>(ids_.vendor),
                static_cast<unsigned>(ids_.product), deviceIndex_);
  return ids;
}

int UsbPrinterPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen() || lost_) return AlreadyLost("read from");
  if (length <= 0) return 0;
  int count = 0;
  switch (ReadOnce(buffer, length, timeoutMs, count)) {
    case ReadEnd::kBytes:
    case ReadEnd::kEmpty:
      SetLastResult(PortResult::kOk);
      return count;
    case ReadEnd::kTimedOut:
      SetLastResult(PortResult::kTimedOut);
      return ResultNumber(PortResult::kTimedOut);
    case ReadEnd::kWaitFailed:
      return ResultNumber(PortResult::kWaitFailed);
    case ReadEnd::kFailed:
      break;
  }
  return ResultNumber(PortResult::kFailed);
}

int UsbPrinterPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen() || lost_) return AlreadyLost("read from");
  if (length <= 0) return 0;
  const io::Deadline deadline(timeoutMs);
  for (;;) {
    int count = 0;
    switch (ReadOnce(buffer, length, deadline.RemainingMs(), count)) {
      case ReadEnd::kBytes:
        SetLastResult(PortResult::kOk);
        return count;
      case ReadEnd::kTimedOut:
        SetLastResult(PortResult::kTimedOut);
        return 0;
      case ReadEnd::kEmpty:
        if (!deadline.Passed()) continue;
        SetLastResult(PortResult::kTimedOut);  // only empty messages came
        return 0;
      case ReadEnd::kWaitFailed:
      case ReadEnd::kFailed:
        break;
    }
    return -1;
  }
}

int UsbPrinterPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  SetLastWriteSent(0);
  if (!IsOpen() || lost_) return AlreadyLost("write to");
  if (length <= 0) return 0;
  const io::TransferResult result =
      io::BoundedWrite(fd_, data, length, timeoutMs, io::WriteEnd::kDrained);
  SetLastWriteSent(result.count);
  switch (result.status) {
    case io::Transfer::kComplete:
      SetLastResult(PortResult::kOk);
      return result.count;
    case io::Transfer::kFailedLater:
      // The device took part of the data and then nothing more, naming no
      // error: report what went, as a short write.
      if (result.error == 0 && result.count > 0) {
        SetLastResult(PortResult::kOk);
        return result.count;
      }
      break;
    case io::Transfer::kTimedOut:
      Failed(PortResult::kTimedOut, result.error, "write to");  // the printer is slow, not gone
      return ResultNumber(PortResult::kFailed);
    case io::Transfer::kWaitFailed:
      return Lost(PortResult::kWaitFailed, result.error, "wait to write to");
    case io::Transfer::kFailedAtStart:
      break;
  }
  return Lost(PortResult::kFailed, result.error != 0 ? result.error : EIO, "write to");
}

}  // namespace pelcor
