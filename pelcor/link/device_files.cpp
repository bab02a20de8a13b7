#include "link/device_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace pelcor {

namespace {

constexpr int kDeviceOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A path longer than the system accepts cannot name a device: treat it as
// absent instead of handing it to the kernel.
bool FitsPathLimit(const std::string& path) { return path.size() < PATH_MAX; }

}  // namespace

std::string EnvironmentOr(const std::string& variable, std::string fallback) {
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return value;
  return fallback;
}

int OpenShared(const std::string& devicePath) {
  if (!FitsPathLimit(devicePath)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return ::open(devicePath.c_str(), kDeviceOpenFlags);
}

int OpenExclusive(const std::string& devicePath) {
  const int fd = OpenShared(devicePath);
  if (fd < 0) return -1;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked < 0 && errno == EINTR);
  if (locked < 0) {
    // Another program holds it: "busy" says so better than "try again".
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

void UnlockAndClose(int fd) {
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace pelcor
