#pragma once

// The control socket, through which the sub-commands (add, delete, ...)
// administer the server without a password. libcups makes every domain
// socket writable by all users, so what keeps other users out is the
// folder it lives in: one that only the server's user may enter.
#include <string>

namespace pelcor::app {

// Chooses that folder and points PAPPL's socket path at it (through the
// variables PAPPL reads: SNAP_COMMON for root, TMPDIR for other users), for
// the server and the sub-commands alike. For the server (serving true) the
// folder is created and must belong to this user and be closed to all
// others; false with why set when it is not.
bool UsePrivateControlFolder(bool serving, std::string& why);

}  // namespace pelcor::app
