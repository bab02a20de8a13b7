#pragma once

// The printers' live state (live_state.cpp): every change the watch of a
// printer's link reports shows at once in the reasons and paper supply of
// the printers on that address.
#include <pappl/pappl.h>

#include "pelcor.h"

namespace pelcor::app {

// Starts showing the changes on the system's printers (once, as the server
// starts; the server's papplSystemDelete stops it and closes the links).
void StartLiveState(pappl_system_t* system);
void StopLiveState();

// The reasons a reported change means: the state's, or "offline" while the
// link is down.
pappl_preason_t LiveReasons(const ZqStateChange& change);

// Shows the live state of the printer's link on the printer: false when its
// link is not watched or is down (then only asking tells, and the asking
// connects it again).
bool ShowLiveStateOf(pappl_printer_t* printer);

}  // namespace pelcor::app
