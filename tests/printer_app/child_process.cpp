/*
 * Runs programs for the tests, either to their end with the output collected through a pipe, or in
 * the background with the output going to a file. Both ways fork and then share ExecInChild, which
 * gives the program its own process group, so that a kill on the negated pid also reaches
 * processes it started.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace pelcor::test {

namespace {

// The pointers borrow the strings of argv, which must outlive them; execv needs the closing null.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: output to outFd, then the program.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, int outFd, const std::string& folder) {
  // Descriptors made by dup2 do not inherit close-on-exec, so these stay open in the program while
  // the original closes.
  dup2(outFd, STDOUT_FILENO);
  dup2(outFd, STDERR_FILENO);
  const int nullIn = open("/dev/null", O_RDONLY);
  if (nullIn >= 0) dup2(nullIn, STDIN_FILENO);
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
  // A process group of its own, so that stopping it reaches its children.
  setpgid(0, 0);
  std::vector<char*> pointers = ArgumentPointers(argv);
  execv(pointers[0], pointers.data());
  _exit(127);
}

// A program ended by SIGKILL (9) gives 128 + 9 = 137, as in a shell.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& workingFolder) {
  ProcessResult result;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) ExecInChild(argv, pipeFds[1], workingFolder);
  // While the parent held this write end, read would never report the end of the output.
  close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool open = true;
  while (open && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) result.output.append(buffer, static_cast<std::size_t>(got));
    else open = false;
  }
  close(pipeFds[0]);
  int status = 0;
  if (open) {  // still writing at the deadline
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return result;
  }
  // The end of the output does not prove that the program ended, so the wait goes on under the
  // same deadline.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.exitCode = ExitCodeOf(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& outputFile) {
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A test killed from outside (a time-out) runs no destructor: the
    // server then ends with it instead of living on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come; a changed parent pid
    // reveals that.
    if (getppid() != parent) _exit(0);
    ExecInChild(argv, out, "");
  }
  if (out >= 0) close(out);
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Running() {
  // Once waitpid has reaped the process, its pid may be reused, so ended_ keeps it from being
  // waited for or signalled again.
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

void BackgroundProcess::Stop() {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (Running()) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
  }
}

}  // namespace pelcor::test
