#pragma once

// What pelcor's device schemes (pelcor_devices.cpp) tell a job about the
// connection under a pappl_device_t. A pelcor device keeps its
// pappl_device_t valid while its link is closed and opened again: the
// status callback reopens a connection that failed, so a job that waits for
// the printer's answer gets its connection back by waiting.
#include <pappl/pappl.h>

namespace pelcor::app {

// True for a pelcor device that answers status requests (every scheme but
// pelcor-file:): its connection can be opened again in place and its
// answer confirms what it received.
bool CanReconnect(pappl_device_t* device);

// True once a write was refused or a status request went unanswered on the
// device's current connection. From then on the device refuses every
// write, so that bytes PAPPL still buffers for the failed connection never
// reach the next one; the next status request opens the link again.
bool ConnectionDropped(pappl_device_t* device);

}  // namespace pelcor::app
