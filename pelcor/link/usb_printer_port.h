#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "link/printer_port.h"
#include "link/usb_device_search.h"

namespace pelcor {

// A USB printer-class device with the vendor and product ids 0483:7540, the
// deviceIndex-th such device counted from 0, driven through the kernel's USB
// printer driver (see usb_device_search.h for how it is found).
//
// The driver admits one opening of a device at a time, so the device is
// opened once, for reading and writing, and held with an exclusive lock.
// Every transfer is bounded by the caller's time-out.
//
// A device that goes away (unplugged, switched off: the driver fails
// transfers with ENODEV, a hung-up node reports the end of input) fails
// every transfer from then on, and the port still counts as open until
// Close. Close returns at once; Open then searches again by ids and index,
// so the printer is found under whatever node it has come back as (one
// named by its node path is opened by that path again).
class UsbPrinterPort final : public PrinterPort {
 public:
  explicit UsbPrinterPort(int deviceIndex) : deviceIndex_(deviceIndex) {}
  // The deviceIndex-th device with other ids.
  UsbPrinterPort(UsbIds ids, int deviceIndex) : deviceIndex_(deviceIndex), ids_(ids) {}
  // A device node named directly (/dev/usb/lp1), opened the same way.
  explicit UsbPrinterPort(std::string nodePath) : deviceIndex_(0), nodePath_(std::move(nodePath)) {}
  ~UsbPrinterPort() override;

  // 0 when open (at once if it already was), -1 when no device opens.
  int Open() override;
  int Close() override;
  // Drops what the printer sent and nobody read, without waiting for more:
  // 0, or -1 when the port is not open or the device fails the read.
  int DiscardInput() override;
  // The count read; 0 for an empty message from a device that is still
  // there; -1 when nothing came within the time-out, the port is not open
  // or the device has gone (LastError: ENODEV, EIO, ...); -2 when the wait
  // itself failed.
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  // The count read, 0 when nothing came within the time-out, -1 when the
  // port is not open, the device has gone or the read failed.
  int ReadWithin(std::uint8_t* buffer, int length, int timeoutMs) override;
  // The count written: all of it, or fewer when the device took no more
  // without naming an error; -1 when the device fails or has gone, the
  // time-out passes first (LastError ETIMEDOUT) or the port is not open.
  // LastWriteSent: the bytes the driver took. Returns once the driver has
  // sent the last block too, so that a close right after the write cannot
  // cut it off.
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;
  // A transfer failed other than by running out of time: the device has
  // gone (or is of no more use until opened again).
  bool LineLost() const override { return lost_; }
  // The device node, or the ids and index while no node is open.
  std::string Where() const override;

 private:
  int deviceIndex_;
  UsbIds ids_{kPrinterVendorId, kPrinterProductId};
  std::string nodePath_;
  std::string openedNode_;  // the node the search by ids opened
  int fd_ = -1;
  std::atomic<bool> lost_{false};  // a watch's read and a caller's write may both find it

  // Keeps the reason of a failure that lost the device; returns -1.
  int Lost(PortResult result, int error, std::string_view action);
  // A transfer on a port that is not open, or whose device is lost
  // already: -1.
  int AlreadyLost(std::string_view action);
  // How one read ended; the bytes read in `count`. Failures keep their
  // reason (LastError).
  enum class ReadEnd { kBytes, kEmpty, kTimedOut, kWaitFailed, kFailed };
  ReadEnd ReadOnce(std::uint8_t* buffer, int length, int timeoutMs, int& count);
};

}  // namespace pelcor
