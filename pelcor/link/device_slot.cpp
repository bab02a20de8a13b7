#include "link/device_slot.h"

#include <cstdint>

#include "link/port_factory.h"
#include "pelcor.h"

namespace pelcor {

DeviceSlot::~DeviceSlot() {
  if (port_ && port_->IsOpen()) port_->Close();
  port_.reset();
}

PrinterPort* DeviceSlot::OpenPort() const {
  return (port_ && port_->IsOpen()) ? port_.get() : nullptr;
}

DeviceSlot& CurrentSlot() {
  // Destroyed at unload (or process exit), which closes an open link.
  static DeviceSlot slot;
  return slot;
}

}  // namespace pelcor

using pelcor::CurrentSlot;

extern "C" {

int32_t ZqOpenDevice(int32_t port, int32_t baud, int32_t flowControl) {
  const auto portNumber = static_cast<std::uint32_t>(port);
  if (portNumber > pelcor::kHighestPortNumber ||
      static_cast<std::uint32_t>(baud) > pelcor::kHighestBaud) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  pelcor::DeviceSlot& slot = CurrentSlot();
  if (slot.OpenPort() != nullptr) return ZQ_STATUS_OK;
  slot.Clear();  // a port left by an earlier failed opening

  // A C caller cannot survive an exception: a port that cannot be built
  // leaves the slot empty, one whose opening throws stays in it, not open.
  try {
    slot.Store(pelcor::MakePort(portNumber, baud, flowControl));
  } catch (...) {
    slot.Clear();
    return ZQ_STATUS_LINK_FAILED;
  }
  try {
    return slot.Port()->Open() >= 0 ? ZQ_STATUS_OK : ZQ_STATUS_LINK_FAILED;
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;
  }
}

int32_t ZqCloseDevice(void) {
  pelcor::DeviceSlot& slot = CurrentSlot();
  pelcor::PrinterPort* port = slot.OpenPort();
  if (port == nullptr) return ZQ_STATUS_OK;
  if (port->Close() < 0) return ZQ_STATUS_LINK_FAILED;
  slot.Clear();
  return ZQ_STATUS_OK;
}

bool ZqIsDeviceOpen(void) { return CurrentSlot().OpenPort() != nullptr; }

int32_t ZqWritedata(const uint8_t* data, int32_t length) {
  if (data == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  pelcor::PrinterPort* port = CurrentSlot().OpenPort();
  if (port == nullptr) return ZQ_STATUS_NO_LINK;
  const int written = port->Write(data, length, pelcor::kWriteTimeoutMs);
  return written < 0 ? ZQ_STATUS_LINK_FAILED : written;
}

int32_t ZqReaddata(uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  pelcor::PrinterPort* port = CurrentSlot().OpenPort();
  if (port == nullptr) return ZQ_STATUS_NO_LINK;
  const int got = port->Read(buffer, length, pelcor::kReadTimeoutMs);
  return got < 0 ? ZQ_STATUS_LINK_FAILED : got;
}

}  // extern "C"
