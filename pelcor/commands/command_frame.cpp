#include "commands/command_frame.h"

#include <array>
#include <cstdint>

#include "link/device_slot.h"
#include "pelcor.h"

namespace pelcor::commands {

namespace {
// The longest command that the family builds in place; text goes through
// Send directly.
constexpr std::size_t kCommandBufferSize = 20;
}  // namespace

bool LinkIsOpen() { return CurrentSlot().OpenPort() != nullptr; }

std::int32_t Send(const std::uint8_t* bytes, int length) {
  PrinterPort* port = CurrentSlot().OpenPort();
  if (port == nullptr) return ZQ_STATUS_NOT_DONE;
  return port->Write(bytes, length, kWriteTimeoutMs) == length ? ZQ_STATUS_OK
                                                              : ZQ_STATUS_NOT_DONE;
}

std::int32_t Run(FirstTest first, bool argumentValid, std::initializer_list<std::uint8_t> bytes) {
  if (first == FirstTest::Argument && !argumentValid) return ZQ_STATUS_INVALID_ARGUMENT;
  if (!LinkIsOpen()) return ZQ_STATUS_NO_LINK;
  if (!argumentValid) return ZQ_STATUS_INVALID_ARGUMENT;

  std::array<std::uint8_t, kCommandBufferSize> buffer{};
  std::size_t length = 0;
  for (std::uint8_t b : bytes) buffer.at(length++) = b;
  return Send(buffer.data(), static_cast<int>(length));
}

}  // namespace pelcor::commands
