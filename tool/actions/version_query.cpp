/*
 * Puts two identity questions to the printer, one full exchange after the other, and joins the
 * answers with the second one first. Both replies arrive on the same link, so each exchange
 * empties the input before it writes and ends with one read.
 */
#include "actions/version_query.h"

#include <algorithm>
#include <cstring>

#include "escpos_bytes.h"
#include "pelcor.h"

namespace zqravelo::actions {

namespace {

struct Reply {
  std::uint8_t buffer[kIdentityReplySize] = {};
  std::int32_t count = 0;
};

Reply Ask(const Bytes& request) {
  // A reply that came late to an earlier question is not this one's answer.
  ZqDiscardInput();
  WriteBlock(request);
  Reply reply;
  reply.count = ZqReaddata(reply.buffer, kIdentityReplySize);
  return reply;
}

}  // namespace

const Bytes& FirstIdentityRequest() {
  static const Bytes request = {pelcor::escpos::kGs, pelcor::escpos::gs::kExtended,
                                pelcor::escpos::gs::kExtendedTransmitInfo, 0x02, 0x00, 0x00, 0x06};
  return request;
}

const Bytes& NameRequest() {
  static const Bytes request = {pelcor::escpos::kGs, pelcor::escpos::gs::kPrinterId, 0x43};
  return request;
}

std::string ReplyText(const std::uint8_t* buffer, std::int32_t readCount) {
  // A failed read's negative count becomes 0 and gives an empty text; a count of 12 would become
  // 10, which keeps the search inside the buffer.
  const auto received =
      static_cast<std::size_t>(std::clamp<std::int32_t>(readCount, 0, kIdentityReplySize));
  const void* nul = std::memchr(buffer, 0, received);
  // Example: 5F 41 42 00 with readCount 4 gives length 3, the text "_AB".
  const std::size_t length =
      nul == nullptr ? received : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer);
  return std::string(reinterpret_cast<const char*>(buffer), length);
}

std::optional<std::string> QueryPrinterVersion() {
  const Reply first = Ask(FirstIdentityRequest());
  const Reply name = Ask(NameRequest());
  if (first.count <= 0 || name.count <= 0) return std::nullopt;
  return ReplyText(name.buffer, name.count) + '\n' + ReplyText(first.buffer, first.count);
}

}  // namespace zqravelo::actions
