#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zqravelo::actions {

// The dialog names its companion programs and label pictures by paths
// relative to its working folder ("src/Halvert.exe"), as it always has: a
// run folder such as scripts/run.sh's build/run holds them. An installed
// dialog is started from anywhere, so a name its working folder lacks is
// looked up in the run folder installed with it.

// The installed run folder, found from the program's own place
// (/proc/self/exe) so that an installation moved as a whole still finds it;
// empty when the program's place cannot be read.
std::filesystem::path InstalledRunFolder();

// `relative` when it names a file under the working folder, else the same
// name under `installedRunFolder` when that one exists, else `relative`
// unchanged (a missing program then fails to start, as it always did).
std::string ResolveRunFile(std::string_view relative, const std::filesystem::path& installedRunFolder);

// ResolveRunFile with InstalledRunFolder().
std::string RunFile(std::string_view relative);

}  // namespace zqravelo::actions
