#include "actions/command_bytes.h"

#include "pelcor.h"

namespace zqravelo::actions {

std::int32_t WriteBlock(const Bytes& block) {
  // The library refuses a zero-length write; an empty block means that the
  // chosen action has nothing to send, which is not a failure.
  if (block.empty()) return 0;
  return ZqWritedata(block.data(), static_cast<std::int32_t>(block.size()));
}

}  // namespace zqravelo::actions
