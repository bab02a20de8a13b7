#include "actions/raw_command.h"

#include <limits>
#include <vector>

#include "actions/hex_text.h"
#include "pelcor.h"

namespace zqravelo::actions {

std::int32_t SendHexCommand(std::string_view text) {
  std::vector<std::uint8_t> buffer(HexBufferSize(text.size()), 0);
  const std::size_t count = HexTextToBytes(text, buffer.data());
  // A text of more than 4 GiB cannot be typed; refuse it rather than wrap.
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  return ZqWritedata(buffer.data(), static_cast<std::int32_t>(count));
}

}  // namespace zqravelo::actions
