#pragma once

#include <string>

// Finding and opening the device file behind a line. Every line kind names
// its device the same way (an environment variable first, then the system's
// own name) and the kinds that must not share a device lock it the same way.
namespace pelcor {

// The value of the environment variable `variable` when it is set and not
// empty, else `fallback`. Lets a bench or a test put a USB serial adapter, a
// pseudo-terminal or a fake device tree where the system's name would be.
std::string EnvironmentOr(const std::string& variable, std::string fallback);

// Opens a device for reading and writing, non-blocking, without making it
// the controlling terminal, and takes an exclusive lock on it so that two
// users of this library exclude each other. -1 when the device does not
// open (errno says why) or someone else holds the lock (errno EBUSY). The
// lock belongs to the open file: it lasts until every descriptor of that
// opening is closed.
int OpenExclusive(const std::string& devicePath);

// The same opening without the lock, for lines shared with other programs.
int OpenShared(const std::string& devicePath);

// Gives the lock up for every holder of the opening (a forked child that
// still has a copy included), then closes the descriptor.
void UnlockAndClose(int fd);

}  // namespace pelcor
