#pragma once

#include <cstdint>
#include <string>

#include "link/link.h"
#include "link/reply_classifier.h"

namespace pelcor::commands {

// What GS I n (n = 65..69) asks the printer for: firmware version, maker,
// model, serial number, the two-byte font it carries.
inline constexpr int kFirstTextIdentity = 65;
inline constexpr int kLastTextIdentity = 69;
// The text part of an answer is at most this long; a printer that sends
// more is not answering this question.
inline constexpr std::size_t kLongestIdentityText = ReplyClassifier::kLongestIdentityText;

// Drops stale input, sends GS I which and reads the answer through the
// link's reader: '_' (5F), the text, NUL. 0 with *text set; -3 for a
// `which` outside 65..69; -4 without an open port; -6 when the request does not go out or no well-formed
// answer comes within the read time-out (a printer that does not know the
// question stays silent).
std::int32_t QueryIdentity(Link& link, int which, std::string& text);

}  // namespace pelcor::commands
