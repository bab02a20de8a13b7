#pragma once

#include <cstdint>

#include "pelcor.h"

namespace pelcor::commands {

// An export's body, run so that no C++ exception reaches a C caller. The
// bodies check their arguments and report failures as results; what can
// still escape is running out of memory, and then nothing more can be done.
template <typename Body>
std::int32_t Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;
  }
}

}  // namespace pelcor::commands
