#include "control_socket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app.h"

namespace pelcor::app {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool OwnedPrivateFolder(const std::string& folder) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

// Root's server uses SNAP_COMMON when it is given (the tests give each
// server its own), else a folder in /run. Another user's server uses the
// service's runtime folder when that user owns it (the unit's
// RuntimeDirectory, so that the service's user reaches its server with
// sudo -u), else one of its own in XDG_RUNTIME_DIR or /tmp.
std::string ControlFolder() {
  const std::string runFolder = std::string("/run/") + kProgramName;
  if (geteuid() == 0) {
    const std::string snapCommon = Environment("SNAP_COMMON");
    return snapCommon.empty() ? runFolder : snapCommon;
  }
  struct stat info {};
  if (lstat(runFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) return runFolder;
  if (const std::string runtime = Environment("XDG_RUNTIME_DIR"); !runtime.empty()) {
    return runtime + "/" + kProgramName;
  }
  return "/tmp/" + std::string(kProgramName) + "-" + std::to_string(geteuid());
}

}  // namespace

bool UsePrivateControlFolder(bool serving, std::string& why) {
  const std::string folder = ControlFolder();
  // PAPPL names root's socket SNAP_COMMON/NAME.sock and another user's
  // TMPDIR/NAMEuid.sock.
  setenv(geteuid() == 0 ? "SNAP_COMMON" : "TMPDIR", folder.c_str(), 1);
  if (!serving) return true;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!OwnedPrivateFolder(folder)) {
    why = "the control socket's folder " + folder +
          " must be a folder of this user that no other user may enter (mode 0700)";
    return false;
  }
  return true;
}

}  // namespace pelcor::app
