/*
 * Turns the printer's four status bytes into named flags, flags into reasons for not printing, and
 * flags or automatic status blocks back into status bytes. A query clears the caller's state,
 * drops old input, asks DLE EOT 1 to 4 in turn under one hold of the link, and decodes only a
 * complete set of answers. The conversions touch no link, so they also serve a state that a caller
 * filled in.
 */
#include "commands/printer_state.h"

#include "commands/command_frame.h"
#include "escpos_bytes.h"
#include "link/process_link.h"
#include "link/link_registry.h"

namespace pelcor::commands {

namespace {

constexpr bool Bit(std::uint8_t byte, int bit) { return ((byte >> bit) & 1) != 0; }
constexpr std::uint8_t Put(bool on, int bit) { return on ? static_cast<std::uint8_t>(1u << bit) : 0; }

// Bits 1 and 4 of every DLE EOT answer are set.
constexpr std::uint8_t kRealTimeFixed = 0x12;

// The roll sensor byte, alike in an automatic status block (its third
// byte) and in the answer to GS r 1: near its end, bits 0 and 1; paper
// end, bits 2 and 3 (both set, or one of them on a printer with one
// sensor).
constexpr int kRollNearEndBits[] = {0, 1};
constexpr int kRollEndBits[] = {2, 3};
// GS r 2's answer: the drawer kick-out connector's pin 3, bit 0.
constexpr int kDrawerPinBit = 0;

}  // namespace

// The result is a set of bits and not negative, so it cannot be confused with the exports' -3.
// Offline with an error and nothing else gives 0x04 | 0x08 = 0x0C; the same with the cover open
// gives just 0x02.
std::int32_t ReadinessReasons(const ZqPrinterState& s) {
  const bool paperOut = s.paperEnd || s.paperEndStop;
  const bool errorFlag = s.error || s.cutterError || s.unrecoverableError || s.autoRecoverableError;
  // Paper out and cover open take the printer offline and raise its error
  // bit: said once, by their own name.
  const bool explained = paperOut || s.coverOpen;
  std::int32_t reasons = 0;
  if (paperOut) reasons |= ZQ_NOT_READY_PAPER_OUT;
  if (s.coverOpen) reasons |= ZQ_NOT_READY_COVER_OPEN;
  if (!s.online && !explained) reasons |= ZQ_NOT_READY_OFFLINE;
  if (errorFlag && !explained) reasons |= ZQ_NOT_READY_ERROR;
  // Tested against paper out alone, so an open cover over a low roll gives 0x02 | 0x10 = 0x12.
  if (s.paperNearEnd && !paperOut) reasons |= ZQ_WARN_PAPER_NEAR_END;
  return reasons;
}

ZqPrinterState DecodePrinterState(const std::array<std::uint8_t, 4>& raw) {
  ZqPrinterState state{};
  const std::uint8_t printer = raw[0], offline = raw[1], error = raw[2], paper = raw[3];
  // Bit 3 means offline, hence the negation: 0x12 reads as online, 0x1A as offline, and a zero
  // byte as online too.
  state.online = !Bit(printer, 3);
  state.drawerPinHigh = Bit(printer, 2);
  state.coverOpen = Bit(offline, 2);
  state.feedButtonPressed = Bit(offline, 3);
  state.paperEndStop = Bit(offline, 5);
  state.error = Bit(offline, 6);
  // Bit 2 of this byte, the mechanical error, gets no flag of its own and is kept only in raw[2].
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

// block[3] is not read. A third byte of 0x0C (paper end on both sensors) gives 0x12 | 0x20 = 0x32
// for n=2 and 0x12 | 0x60 = 0x72 for n=4, which DecodePrinterState reads as paperEndStop and
// paperEnd.
std::array<std::uint8_t, 4> RealTimeBytesOfBlock(const std::array<std::uint8_t, 4>& block) {
  const std::uint8_t first = block[0], errors = block[1], paper = block[2];
  const bool drawer = Bit(first, 2), offline = Bit(first, 3), cover = Bit(first, 5), feed = Bit(first, 6);
  const bool mechanical = Bit(errors, 2), cutter = Bit(errors, 3);
  const bool unrecoverable = Bit(errors, 5), autoRecoverable = Bit(errors, 6);
  const bool paperEnd = Bit(paper, kRollEndBits[0]) || Bit(paper, kRollEndBits[1]);
  const bool anyError = mechanical || cutter || unrecoverable || autoRecoverable;
  return {
      static_cast<std::uint8_t>(kRealTimeFixed | Put(drawer, 2) | Put(offline, 3)),
      static_cast<std::uint8_t>(kRealTimeFixed | Put(cover, 2) | Put(feed, 3) | Put(paperEnd, 5) |
                                Put(anyError, 6)),
      static_cast<std::uint8_t>(kRealTimeFixed | Put(mechanical, 2) | Put(cutter, 3) | Put(unrecoverable, 5) |
                                Put(autoRecoverable, 6)),
      static_cast<std::uint8_t>(kRealTimeFixed | Put(Bit(paper, kRollNearEndBits[0]), 2) |
                                Put(Bit(paper, kRollNearEndBits[1]), 3) | Put(Bit(paper, kRollEndBits[0]), 5) |
                                Put(Bit(paper, kRollEndBits[1]), 6)),
  };
}

// Works from the flags and ignores s.raw. One flag stands for two sensor bits, so both are set: a
// printer's 0x16 for n=4 comes back as 0x1E, which decodes to the same flags.
std::array<std::uint8_t, 4> RealTimeBytesOf(const ZqPrinterState& s) {
  return {
      static_cast<std::uint8_t>(kRealTimeFixed | Put(s.drawerPinHigh, 2) | Put(!s.online, 3)),
      static_cast<std::uint8_t>(kRealTimeFixed | Put(s.coverOpen, 2) | Put(s.feedButtonPressed, 3) |
                                Put(s.paperEndStop, 5) | Put(s.error, 6)),
      static_cast<std::uint8_t>(kRealTimeFixed | Put(s.cutterError, 3) | Put(s.unrecoverableError, 5) |
                                Put(s.autoRecoverableError, 6)),
      static_cast<std::uint8_t>(kRealTimeFixed | Put(s.paperNearEnd, 2) | Put(s.paperNearEnd, 3) |
                                Put(s.paperEnd, 5) | Put(s.paperEnd, 6)),
  };
}

std::optional<std::uint8_t> PaperSensorReply(const ZqPrinterState& state, int n) {
  if (n == 1 || n == 49) {
    // Either paper end flag counts here. Near end alone gives 0x03, with paper end 0x0F. 0x00 is a
    // valid answer too, which is why another n yields nullopt and not 0.
    const bool nearEnd = state.paperNearEnd, end = state.paperEnd || state.paperEndStop;
    return static_cast<std::uint8_t>(Put(nearEnd, kRollNearEndBits[0]) | Put(nearEnd, kRollNearEndBits[1]) |
                                     Put(end, kRollEndBits[0]) | Put(end, kRollEndBits[1]));
  }
  if (n == 2 || n == 50) return Put(state.drawerPinHigh, kDrawerPinBit);
  return std::nullopt;
}

std::optional<std::array<std::uint8_t, 4>> AskRealTimeStatus(Link& link) {
  const auto hold = HoldLink(link);  // no other caller's bytes between request and answer
  ReplyReader& reader = link.Reader();
  std::array<std::uint8_t, 4> raw{};
  for (std::uint8_t n = 1; n <= 4; ++n) {
    // The reader is told before the request goes out, so that even an immediate answer finds it
    // waiting. If the request fails, the expectation is withdrawn so that none stays behind
    // without a request.
    reader.ExpectRealTimeStatus();
    const std::uint8_t request[3] = {escpos::kDle, escpos::dle::kTransmitStatus, n};
    if (Send(link, request, 3) != ZQ_STATUS_OK) {
      reader.ForgetRealTimeStatus();
      return std::nullopt;
    }
    // Each answer has its own deadline, and the first one missing ends the round, so a silent
    // printer costs one time-out, not four.
    if (reader.WaitRealTimeStatus(io::Deadline(kReadTimeoutMs), raw[n - 1U]) != ReplyWait::kArrived) {
      return std::nullopt;
    }
  }
  return raw;
}

std::int32_t QueryPrinterState(Link& link, ZqPrinterState& state) {
  // Cleared first and assigned only after all four answers, so a failing return, the catch
  // included, hands back no half-filled state.
  state = ZqPrinterState{};
  const auto hold = HoldLink(link);
  if (link.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    link.Reader().DiscardOther();  // an answer to an earlier request would shift every byte
    const auto raw = AskRealTimeStatus(link);
    if (!raw) return ZQ_STATUS_NOT_DONE;
    state = DecodePrinterState(*raw);
    return ZQ_STATUS_OK;
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

}  // namespace pelcor::commands

extern "C" int32_t ZqQueryPrinterState(ZqLink* link, ZqPrinterState* state) {
  if (state == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  *state = ZqPrinterState{};
  const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  return pelcor::commands::QueryPrinterState(*target.link, *state);
}

extern "C" int32_t ZqPrinterStateReasons(const ZqPrinterState* state) {
  if (state == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  return pelcor::commands::ReadinessReasons(*state);
}

extern "C" int32_t ZqPrinterStateReady(const ZqPrinterState* state) {
  if (state == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  // The near-end warning, 0x10, lies outside the 0x0F mask, so a printer with a low roll still
  // counts as ready.
  return (pelcor::commands::ReadinessReasons(*state) & ZQ_NOT_READY_STOPS) == 0 ? 1 : 0;
}
