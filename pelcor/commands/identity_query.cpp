#include "commands/identity_query.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "commands/command_frame.h"
#include "escpos_bytes.h"
#include "link/device_slot.h"
#include "link/link_registry.h"

namespace pelcor::commands {

namespace {

constexpr std::uint8_t kAnswerHeader = 0x5F;

// Reads until the answer's NUL, within one time-out for the whole answer: a
// serial printer may hand it over a few bytes at a time.
std::int32_t ReadAnswer(PrinterPort& port, std::string& text) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  std::string received;
  std::uint8_t piece[kLongestIdentityText + 2];
  while (received.size() < sizeof piece) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return ZQ_STATUS_NOT_DONE;
    const int got = port.ReadWithin(piece, static_cast<int>(sizeof piece - received.size()), static_cast<int>(left));
    if (got <= 0) return ZQ_STATUS_NOT_DONE;
    received.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(got));
    const std::size_t nul = received.find('\0');
    if (nul == std::string::npos) continue;
    if (static_cast<std::uint8_t>(received.front()) != kAnswerHeader) return ZQ_STATUS_NOT_DONE;
    text = received.substr(1, nul - 1);
    return ZQ_STATUS_OK;
  }
  return ZQ_STATUS_NOT_DONE;  // no NUL where the longest answer ends
}

}  // namespace

std::int32_t QueryIdentity(Link& link, int which, std::string& text) {
  text.clear();
  if (which < kFirstTextIdentity || which > kLastTextIdentity) return ZQ_STATUS_INVALID_ARGUMENT;
  const auto hold = HoldLink(link);  // no other caller's bytes between request and answer
  PrinterPort* port = link.OpenPort();
  if (port == nullptr) return ZQ_STATUS_NO_LINK;
  try {
    port->DiscardInput();  // a late answer to an earlier request is not this one's
    const std::uint8_t request[3] = {escpos::kGs, escpos::gs::kPrinterId, static_cast<std::uint8_t>(which)};
    if (Send(link, request, 3) != ZQ_STATUS_OK) return ZQ_STATUS_NOT_DONE;
    return ReadAnswer(*port, text);
  } catch (...) {
    text.clear();
    return ZQ_STATUS_NOT_DONE;
  }
}

}  // namespace pelcor::commands
