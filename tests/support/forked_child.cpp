/*
 * Forks a child that exits at once and checks for its end every 5 ms, so that a hang in its exit
 * handlers gives false instead of a stuck test.
 */
#include "support/forked_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace pelcor::test {

bool ForkedChildExits(std::chrono::milliseconds limit) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  // fork copies only the calling thread, so a handler that waits for another thread would hang
  // here.
  if (child == 0) std::exit(0);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return false;
}

}  // namespace pelcor::test
