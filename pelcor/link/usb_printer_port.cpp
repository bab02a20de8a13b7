#include "link/usb_printer_port.h"

#include <unistd.h>

#include <cerrno>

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
    if (fd_ < 0) return -1;
    SetOpen(true);
    return 0;
  }
  const UsbDeviceSearch search(UsbSearchRoots::FromEnvironment());
  const auto printer = search.Open(deviceIndex_, ids_);
  if (!printer) return -1;
  fd_ = printer->fd;
  SetOpen(true);
  return 0;
}

int UsbPrinterPort::Close() {
  // Releases the exclusive lock too, once no process holds the opening:
  // the lock belongs to the open file, which a forked child shares with
  // its parent, so a child closing its copy leaves the parent's hold. Close
  // does nothing else to the device, in any process.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
      Lost(EIO);
      return ReadEnd::kFailed;
    case io::Transfer::kTimedOut:
      return ReadEnd::kTimedOut;
    case io::Transfer::kWaitFailed:
      Lost(result.error);
      return ReadEnd::kWaitFailed;
    case io::Transfer::kFailedAtStart:
    case io::Transfer::kFailedLater:
      break;
  }
  Lost(result.error);
  return ReadEnd::kFailed;
}

int UsbPrinterPort::Lost(int error) {
  SetLastError(error);
  lost_ = true;
  return port_result::kFailed;
}

int UsbPrinterPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen() || lost_) return -1;
  if (length <= 0) return 0;
  int count = 0;
  switch (ReadOnce(buffer, length, timeoutMs, count)) {
    case ReadEnd::kBytes:
    case ReadEnd::kEmpty:
      return count;
    case ReadEnd::kTimedOut:
      return port_result::kTimedOut;
    case ReadEnd::kWaitFailed:
      return port_result::kWaitFailed;
    case ReadEnd::kFailed:
      break;
  }
  return port_result::kFailed;
}

int UsbPrinterPort::ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen() || lost_) return -1;
  if (length <= 0) return 0;
  const io::Deadline deadline(timeoutMs);
  for (;;) {
    int count = 0;
    switch (ReadOnce(buffer, length, deadline.RemainingMs(), count)) {
      case ReadEnd::kBytes:
        return count;
      case ReadEnd::kTimedOut:
        return 0;
      case ReadEnd::kEmpty:
        if (deadline.Passed()) return 0;  // only empty messages came
        continue;
      case ReadEnd::kWaitFailed:
      case ReadEnd::kFailed:
        break;
    }
    return -1;
  }
}

int UsbPrinterPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  SetLastWriteSent(0);
  if (!IsOpen() || lost_) return -1;
  if (length <= 0) return 0;
  const io::TransferResult result =
      io::BoundedWrite(fd_, data, length, timeoutMs, io::WriteEnd::kDrained);
  SetLastWriteSent(result.count);
  switch (result.status) {
    case io::Transfer::kComplete:
      return result.count;
    case io::Transfer::kFailedLater:
      // The device took part of the data and then nothing more, naming no
      // error: report what went, as a short write.
      if (result.error == 0 && result.count > 0) return result.count;
      break;
    case io::Transfer::kTimedOut:
      SetLastError(result.error);  // the printer is slow, not gone
      return port_result::kFailed;
    case io::Transfer::kFailedAtStart:
    case io::Transfer::kWaitFailed:
      break;
  }
  return Lost(result.error != 0 ? result.error : EIO);
}

}  // namespace pelcor
