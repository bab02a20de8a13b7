#pragma once

// Where a capture-file printer may write. A server that runs as a service
// is given one folder for its capture files, and a printer whose device
// would write anywhere else is refused, whoever asked for it; outside a
// service (a developer's server, the tests) any path is accepted.
#include <string>

namespace pelcor::app {

// The folder, resolved (no symbolic links, no "..") and created if it is
// missing; empty when the server writes capture files anywhere. Set once
// while the server starts, before it takes requests.
void ConfineCapturesTo(const std::string& resolvedFolder);
const std::string& CaptureFolder();

// Why a printer with this device URI may not exist under the folder; empty
// when it may (or when folder is empty). Only devices that write a file are
// looked at: pelcor-file: inside the folder is allowed, PAPPL's own file:
// never is (it writes a new file per job anywhere it is pointed).
std::string CaptureRefusal(const std::string& deviceUri, const std::string& folder);

// The folder made and resolved: empty with why set when it cannot be.
std::string PrepareCaptureFolder(const std::string& folder, std::string& why);

}  // namespace pelcor::app
