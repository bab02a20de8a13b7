// The exports of the process's link: opening by port number or address,
// closing, and raw transfers. Each holds the link's lock for the whole call.
#include "link/process_link.h"

#include <cstdint>

#include "link/link_access.h"
#include "link/link_registry.h"
#include "link/port_factory.h"
#include "pelcor.h"

namespace pelcor {

Link& ProcessLink() {
  // Destroyed at unload (or process exit), which closes an open link.
  static Link processLink;
  return processLink;
}

}  // namespace pelcor

using pelcor::ProcessLink;

extern "C" {

int32_t ZqOpenDevice(int32_t port, int32_t baud, int32_t flowControl) {
  const auto portNumber = static_cast<std::uint32_t>(port);
  if (portNumber > pelcor::kHighestPortNumber ||
      static_cast<std::uint32_t>(baud) > pelcor::kHighestBaud) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  pelcor::Link& slot = ProcessLink();
  const pelcor::LinkLock hold(slot.Mutex());
  if (slot.OpenPort() != nullptr) return ZQ_STATUS_OK;
  try {
    return pelcor::OpenPortIn(slot, pelcor::MakePort(portNumber, baud, flowControl),
                              pelcor::ReopeningOf(portNumber));
  } catch (...) {
    slot.Clear();  // the port could not be built
    return ZQ_STATUS_LINK_FAILED;
  }
}

int32_t ZqOpenDeviceAt(const char* address) {
  if (address == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  try {
    const auto parsed = pelcor::ParsePrinterAddress(address);
    if (!parsed) return ZQ_STATUS_INVALID_ARGUMENT;
    return pelcor::OpenAddressIn(ProcessLink(), *parsed);
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;  // no memory for the address
  }
}

int32_t ZqCloseDevice(void) {
  if (pelcor::CalledFromWatch(nullptr)) return ZQ_STATUS_INVALID_ARGUMENT;
  return pelcor::CloseLink(ProcessLink());
}

bool ZqIsDeviceOpen(void) {
  pelcor::Link& slot = ProcessLink();
  const pelcor::LinkLock hold(slot.Mutex());
  return slot.OpenPort() != nullptr;
}

int32_t ZqWritedata(const uint8_t* data, int32_t length) {
  return pelcor::WriteLink(ProcessLink(), data, length, pelcor::kWriteTimeoutMs);
}

int32_t ZqReaddata(uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return ZQ_STATUS_INVALID_ARGUMENT;
  pelcor::Link& slot = ProcessLink();
  const pelcor::LinkLock hold(slot.Mutex());
  if (slot.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    // Through the link's reader: a status block or another call's answer
    // is never handed out here.
    const int got = slot.Reader().ReadOtherOnce(buffer, length, pelcor::kReadTimeoutMs);
    return pelcor::TransferStatus(slot, got, "read from");
  } catch (...) {
    return ZQ_STATUS_LINK_FAILED;
  }
}

}  // extern "C"
