#pragma once

// Saving the server's state file (state_saving.cpp).
#include <pappl/pappl.h>

#include <string>

namespace pelcor::app {

// From now on the system's changes are saved to `path`, coalesced: at most
// one save in each stretch of time several times as long as a save takes
// (at least a second), the last change always saved within that.
void SaveStateCoalesced(pappl_system_t* system, const std::string& path);
// Saves a change still waiting for its turn (the server stops).
void SavePendingState(pappl_system_t* system);

}  // namespace pelcor::app
