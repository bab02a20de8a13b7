#pragma once

#include <QtGlobal>
#include <exception>

namespace zqravelo {

// Runs a handler's body so that no exception reaches Qt's event loop (which
// cannot carry one): what escapes is noted on standard error and dropped.
template <class Body>
void RunGuarded(const char* handlerName, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    qWarning("%s: %s", handlerName, error.what());
  } catch (...) {
    qWarning("%s: unexpected exception", handlerName);
  }
}

}  // namespace zqravelo
