#include "link/usb_printer_port.h"

#include <unistd.h>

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
  SetOpen(false);
  return 0;
}

int UsbPrinterPort::DiscardInput() {
  if (!IsOpen()) return -1;
  return io::DropPendingInput(fd_, kDiscardLimit) ? 0 : -1;
}

int UsbPrinterPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  if (length <= 0) return 0;
  const io::TransferResult result = io::BoundedRead(fd_, buffer, length, timeoutMs);
  switch (result.status) {
    case io::Transfer::kComplete:
      return result.count;
    case io::Transfer::kTimedOut:
      return port_result::kTimedOut;
    case io::Transfer::kWaitFailed:
      return port_result::kWaitFailed;
    case io::Transfer::kFailedAtStart:
    case io::Transfer::kFailedLater:
      break;
  }
  return 0;  // the read failed: nothing was read
}

int UsbPrinterPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  if (!IsOpen()) return -1;
  if (length <= 0) return 0;
  const io::TransferResult result =
      io::BoundedWrite(fd_, data, length, timeoutMs, io::WriteEnd::kDrained);
  switch (result.status) {
    case io::Transfer::kComplete:
      return result.count;
    case io::Transfer::kFailedLater:
      // Part of the data went before the device ended the write: report
      // what went, as a short write.
      return result.count > 0 ? result.count : port_result::kFailed;
    case io::Transfer::kFailedAtStart:
    case io::Transfer::kTimedOut:
    case io::Transfer::kWaitFailed:
      break;
  }
  return port_result::kFailed;
}

}  // namespace pelcor
