#include "commands/identity_query.h"

#include "commands/command_frame.h"
#include "escpos_bytes.h"
#include "link/process_link.h"
#include "link/link_registry.h"

namespace pelcor::commands {

std::int32_t QueryIdentity(Link& link, int which, std::string& text) {
  text.clear();
  if (which < kFirstTextIdentity || which > kLastTextIdentity) return ZQ_STATUS_INVALID_ARGUMENT;
  const auto hold = HoldLink(link);  // no other caller's bytes between request and answer
  if (link.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  ReplyReader& reader = link.Reader();
  try {
    reader.DiscardOther();  // a late answer to an earlier request is not this one's
    reader.ExpectIdentityText();
    const std::uint8_t request[3] = {escpos::kGs, escpos::gs::kPrinterId, static_cast<std::uint8_t>(which)};
    if (Send(link, request, 3) != ZQ_STATUS_OK) {
      reader.ForgetIdentityText();
      return ZQ_STATUS_NOT_DONE;
    }
    // The answer is read whole, within one time-out, however the line hands
    // it over; an answer not in the form (no NUL where the longest ends) is
    // no answer.
    if (reader.WaitIdentityText(io::Deadline(kReadTimeoutMs), text) == ReplyWait::kArrived) return ZQ_STATUS_OK;
    text.clear();
    return ZQ_STATUS_NOT_DONE;
  } catch (...) {
    text.clear();
    return ZQ_STATUS_NOT_DONE;
  }
}

}  // namespace pelcor::commands
