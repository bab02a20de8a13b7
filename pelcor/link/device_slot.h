#pragma once

#include <memory>

#include "link/printer_port.h"

namespace pelcor {

// The process-wide holder of the current port. It is empty, holds a port
// that failed to open, or holds an open port. Not synchronised: the library
// is used from one thread at a time.
class DeviceSlot {
 public:
  DeviceSlot() = default;
  DeviceSlot(const DeviceSlot&) = delete;
  DeviceSlot& operator=(const DeviceSlot&) = delete;
  // Runs when the library is unloaded: an open line is closed before the
  // port object is destroyed.
  ~DeviceSlot();

  PrinterPort* Port() const { return port_.get(); }
  // The port, when the slot holds one that reports itself open; else null.
  PrinterPort* OpenPort() const;
  void Store(std::unique_ptr<PrinterPort> port) { port_ = std::move(port); }
  void Clear() { port_.reset(); }

 private:
  std::unique_ptr<PrinterPort> port_;
};

DeviceSlot& CurrentSlot();

// Fixed time-outs of the library, in milliseconds.
inline constexpr int kWriteTimeoutMs = 20000;
inline constexpr int kReadTimeoutMs = 1000;

}  // namespace pelcor
