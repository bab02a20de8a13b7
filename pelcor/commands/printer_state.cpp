#include "commands/printer_state.h"

#include "commands/command_frame.h"
#include "escpos_bytes.h"
#include "link/device_slot.h"
#include "link/link_registry.h"

namespace pelcor::commands {

namespace {

constexpr bool Bit(std::uint8_t byte, int bit) { return ((byte >> bit) & 1) != 0; }

}  // namespace

ZqPrinterState DecodePrinterState(const std::array<std::uint8_t, 4>& raw) {
  ZqPrinterState state{};
  const std::uint8_t printer = raw[0], offline = raw[1], error = raw[2], paper = raw[3];
  state.online = !Bit(printer, 3);
  state.drawerPinHigh = Bit(printer, 2);
  state.coverOpen = Bit(offline, 2);
  state.feedButtonPressed = Bit(offline, 3);
  state.paperEndStop = Bit(offline, 5);
  state.error = Bit(offline, 6);
  state.cutterError = Bit(error, 3);
  state.unrecoverableError = Bit(error, 5);
  state.autoRecoverableError = Bit(error, 6);
  // The sensors report with two bits each; printers set both or, with one
  // sensor missing, one of them.
  state.paperNearEnd = Bit(paper, 2) || Bit(paper, 3);
  state.paperEnd = Bit(paper, 5) || Bit(paper, 6);
  for (int i = 0; i < 4; ++i) state.raw[i] = raw[static_cast<std::size_t>(i)];
  return state;
}

std::int32_t QueryPrinterState(Link& link, ZqPrinterState& state) {
  state = ZqPrinterState{};
  const auto hold = HoldLink(link);  // no other caller's bytes between request and answer
  PrinterPort* port = link.OpenPort();
  if (port == nullptr) return ZQ_STATUS_NO_LINK;
  std::array<std::uint8_t, 4> raw{};
  try {
    port->DiscardInput();  // an answer to an earlier request would shift every byte
    for (std::uint8_t n = 1; n <= 4; ++n) {
      const std::uint8_t request[3] = {escpos::kDle, escpos::dle::kTransmitStatus, n};
      if (Send(link, request, 3) != ZQ_STATUS_OK) return ZQ_STATUS_NOT_DONE;
      if (port->ReadWithin(&raw[n - 1U], 1, kReadTimeoutMs) != 1) return ZQ_STATUS_NOT_DONE;
    }
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
  state = DecodePrinterState(raw);
  return ZQ_STATUS_OK;
}

}  // namespace pelcor::commands

extern "C" int32_t ZqQueryPrinterState(ZqLink* link, ZqPrinterState* state) {
  if (state == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  *state = ZqPrinterState{};
  const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  return pelcor::commands::QueryPrinterState(*target.link, *state);
}
