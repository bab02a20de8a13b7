/*
 * Opens a pty pair that is in raw mode from the start, so bytes pass unchanged, then adds the
 * descriptor flags that openpty is not given.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pelcor::test {
namespace {

void AddDescriptorFlags(int fd, int statusFlags) {
  const int status = ::fcntl(fd, F_GETFL);
  const int descriptor = ::fcntl(fd, F_GETFD);
  if (status < 0 || descriptor < 0 || ::fcntl(fd, F_SETFL, status | statusFlags) < 0 ||
      ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) < 0) {
    throw std::system_error(errno, std::generic_category(), "fcntl on pseudo-terminal");
  }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  termios raw{};
  ::cfmakeraw(&raw);
  ::cfsetspeed(&raw, B9600);
  char name[128] = {};
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  slavePath_ = name;
  try {
    AddDescriptorFlags(master_, O_NONBLOCK);
    AddDescriptorFlags(slave_, 0);
  } catch (...) {
    ::close(master_);
    ::close(slave_);
    // The destructor does not run for a constructor that throws, so both ends are closed here
    // first.
    throw;
  }
}

PseudoTerminal::~PseudoTerminal() {
  CloseMaster();
  if (slave_ >= 0) ::close(slave_);
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // With -1 stored, a second call, such as the destructor's, does not close a reused descriptor
  // number.
  master_ = -1;
}

}  // namespace pelcor::test
