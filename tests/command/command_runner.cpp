/*
 * Runs the program at PELCOR_COMMAND_PATH as a child process and collects its output, its errors
 * and its exit code. RunPelcor makes the descriptors and forks; the child turns into the program
 * in BecomePelcor, while the parent writes the input, closes it, and polls both streams through
 * Drain until they end or time runs out. The child is reaped last.
 */
#include "command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace pelcor::test {

namespace {

constexpr auto kLongestRun = std::chrono::seconds(20);

// Reads what is there on a non-blocking descriptor; false at its end.
bool Drain(int fd, std::string& into) {
  // Reads until nothing is left, so output longer than the buffer needs no second poll. On a
  // blocking descriptor the last read would hang.
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;  // end of file, or EIO once a pty's slave side is closed
  }
}

[[noreturn]] void BecomePelcor(const std::vector<std::string>& args, const CommandInput& input, int in, int out,
                               int err) {
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  // putenv keeps the pointer instead of copying, so the strings must live until execv; input does.
  for (const std::string& variable : input.environment) ::putenv(const_cast<char*>(variable.c_str()));
  std::vector<char*> argv;
  static std::string program = PELCOR_COMMAND_PATH;
  argv.push_back(program.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // execv finds the end of the arguments by this null.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

std::vector<std::string> CommandRun::ErrorLines() const {
  std::vector<std::string> lines;
  // A last line without a newline still counts, and empty errors give no lines.
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

CommandRun RunPelcor(const std::vector<std::string>& args, const CommandInput& input) {
  int inPipe[2], errPipe[2], outEnds[2];
  ::pipe2(inPipe, O_CLOEXEC);
  ::pipe2(errPipe, O_CLOEXEC);
  // openpty takes no close-on-exec flag, hence the separate calls. The flag matters: a child that
  // kept the write end of its own stdin would never see it end.
  if (input.stdoutOnTerminal) {
    ::openpty(&outEnds[0], &outEnds[1], nullptr, nullptr, nullptr);
    ::fcntl(outEnds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(outEnds[1], F_SETFD, FD_CLOEXEC);
  } else {
    ::pipe2(outEnds, O_CLOEXEC);
  }

  const pid_t child = ::fork();
  if (child == 0) BecomePelcor(args, input, inPipe[0], outEnds[1], errPipe[1]);
  ::close(inPipe[0]);
  ::close(outEnds[1]);
  ::close(errPipe[1]);
  // The input is small: written whole before anything is read.
  ::signal(SIGPIPE, SIG_IGN);
  // SIGPIPE is ignored only after the fork, since an ignored signal stays ignored through execv. A
  // child that exits without reading then makes the write fail instead of killing the tests.
  if (!input.stdinText.empty()) {
    [[maybe_unused]] const ssize_t ignored = ::write(inPipe[1], input.stdinText.data(), input.stdinText.size());
  }
  ::close(inPipe[1]);

  CommandRun run;
  ::fcntl(outEnds[0], F_SETFL, O_NONBLOCK);
  ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  bool outOpen = true, errOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    // poll skips a negative descriptor, so a finished stream no longer wakes the loop.
    pollfd fds[2] = {{outOpen ? outEnds[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    ::poll(fds, 2, 100);
    // Any event counts, not just POLLIN: a bare hang-up has to reach Drain for the end to be
    // noticed.
    if (outOpen && fds[0].revents != 0) outOpen = Drain(outEnds[0], run.out);
    if (errOpen && fds[1].revents != 0) errOpen = Drain(errPipe[0], run.err);
  }
  if (outOpen || errOpen) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // -1 stands for death by a signal, the kill above included; 127 is also what a failed execv
  // gives.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(outEnds[0]);
  ::close(errPipe[0]);
  return run;
}

}  // namespace pelcor::test
