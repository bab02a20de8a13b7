/*
 * Starts a program with posix_spawn and talks to it over pipes. The constructor leaves the parent
 * with the read end of the output and, when asked, the write end of the input. Both readers wait
 * in poll, so a silent child costs a test no more than its timeout, and they share one buffer, so
 * bytes read beyond a line are kept for the next call. A successful wait clears pid_, which
 * decides whether the destructor still has a process to kill.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace pelcor_cli::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool withInput) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  int inputFds[2] = {-1, -1};
  if (withInput && ::pipe2(inputFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipes are close-on-exec, and the copies made here lose that flag. The child thus keeps
  // its standard streams but no stray pipe ends, which would hold off the end of output.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (withInput) posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a path to the program.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
  if (withInput) {
    ::close(inputFds[0]);
    in_ = inputFds[1];
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (in_ >= 0) ::close(in_);
}

bool ChildProcess::WriteInput(const std::string& text) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that has ended fails the write, not the test
  return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ChildProcess::ReadLine(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (buffered_.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd in{out_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    // Output that ends without a newline also gives an empty string; the unfinished line stays in
    // buffered_, where ReadRest picks it up.
    if (n <= 0) return {};
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
  const std::size_t newline = buffered_.find('\n');
  std::string line = buffered_.substr(0, newline);
  buffered_.erase(0, newline + 1);
  return line;
}

std::string ChildProcess::ReadRest(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string all = std::move(buffered_);
  buffered_.clear();
  while (std::chrono::steady_clock::now() < end) {
    pollfd in{out_, POLLIN, 0};
    if (::poll(&in, 1, 50) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) break;
    all.append(chunk, static_cast<std::size_t>(n));
  }
  return all;
}

int ChildProcess::Wait(int timeoutMs) {
  for (int waited = 0; pid_ > 0 && waited <= timeoutMs; waited += 10) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the number may belong to another process, so neither Stop nor the destructor
      // may signal it again.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int ChildProcess::Stop(int signal, int timeoutMs) {
  if (pid_ > 0) ::kill(pid_, signal);
  return Wait(timeoutMs);
}

RunResult RunToEnd(const std::vector<std::string>& argv) {
  ChildProcess child(argv);
  RunResult result{-1, {}};
  if (!child.Started()) return result;
  // Drain first, then wait: a child that fills the pipe blocks in its write and would never exit.
  result.output = child.ReadRest();
  result.status = child.Wait();
  return result;
}

}  // namespace pelcor_cli::test
