/*
 * Starts programs with fork and exec, wires their standard streams to pipes, a pseudo-terminal or
 * files, and gathers their output and exit status under deadlines. The constructor prepares
 * strings and descriptors before the fork; the parent then keeps only its own ends. ReadLine,
 * ReadEach and Collect share buffered_, which carries bytes read past a line into the next call.
 * Status and memory figures are filled in by Reap alone, which Running, Wait, Stop and Kill go
 * through. RunProcess strings these steps together for a program run to its end.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace pelcor::test {

namespace {

// The pointers lead into the strings' own buffers, so the strings must stay alive and unchanged
// until exec. The closing null ends the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The test's environment with the setup's variables added or replaced:
// made before the fork, so that the child only calls what is safe there.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
  std::vector<std::string> all;
  for (char** entry = environ; *entry != nullptr; ++entry) all.emplace_back(*entry);
  for (const std::string& variable : added) {
    // The '=' stays in the name: setting A=1 replaces A=0 but leaves AB=0 alone.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    std::erase_if(all, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    all.push_back(variable);
  }
  return all;
}

// Both ends close on exec; the child's end is dup2'ed onto its stream.
struct Ends {
  int parent = -1;
  int child = -1;
  void Close() {
    if (parent >= 0) ::close(parent);
    if (child >= 0) ::close(child);
    parent = child = -1;
  }
};

// fds[0] is the reading end. A failure gives -1 for both ends, which the constructor checks before
// it forks.
Ends PipeEnds(bool parentReads) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  return parentReads ? Ends{fds[0], fds[1]} : Ends{fds[1], fds[0]};
}

Ends TerminalEnds() {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {master, slave};
}

Ends OutputEnds(const ChildSetup& setup) {
  switch (setup.output) {
    case ChildOutput::kTerminal:
      return TerminalEnds();
    case ChildOutput::kFile:
      // A file has no parent end, so out_ stays -1 and the reading methods return without waiting.
      return {-1, ::open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    case ChildOutput::kPipe:
      break;
  }
  return PipeEnds(true);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeProgram(std::vector<char*>& argv, std::vector<char*>& envp, const ChildSetup& setup,
                                pid_t parent, int in, int out, int err) {
  if (setup.endsWithTest) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(0);  // the test ended before the line above
  }
  // The group's number becomes the child's pid, which Kill relies on when it signals -pid_.
  if (setup.ownProcessGroup) ::setpgid(0, 0);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  // With kInherited err is -1 and the stream stays the test's own. Descriptors made by dup2 do not
  // close on exec, so the streams survive while the originals go.
  if (err >= 0) ::dup2(err, STDERR_FILENO);
  if (!setup.workingFolder.empty() && ::chdir(setup.workingFolder.c_str()) != 0) ::_exit(126);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Reads what is there; false at the stream's end (EIO once a pty's other
// side is closed).
bool ReadInto(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // EAGAIN and EINTR mean nothing was read this time, so the caller polls again; a read of 0 is
  // the end.
  return got < 0 && (errno == EAGAIN || errno == EINTR);
}

// Never below 0, because poll takes a negative time-out as wait without limit.
int MillisecondsUntil(std::chrono::steady_clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildSetup& setup)
    : ownGroup_(setup.ownProcessGroup), stopGently_(setup.stopGently) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = ChildEnvironment(setup.environment);
  std::vector<char*> argPointers = Pointers(arguments);
  std::vector<char*> envPointers = Pointers(environment);
  Ends input = setup.input == ChildInput::kPipe ? PipeEnds(false)
                                                : Ends{-1, ::open("/dev/null", O_RDONLY | O_CLOEXEC)};
  Ends output = OutputEnds(setup);
  Ends errors = setup.errors == ChildErrors::kPipe ? PipeEnds(true) : Ends{};
  const int errorTarget = setup.errors == ChildErrors::kWithOutput ? output.child : errors.child;
  if (input.child >= 0 && output.child >= 0 && (setup.errors != ChildErrors::kPipe || errors.child >= 0)) {
    // Taken before the fork, so the child can tell whether it has since been given another parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) BecomeProgram(argPointers, envPointers, setup, parent, input.child, output.child, errorTarget);
    pid_ = pid;
  }
  ::close(input.child);
  ::close(output.child);
  // While the parent held a writing end, its reads would never see the end of the stream. With
  // kWithOutput this one is -1, as output.child served both streams.
  if (errors.child >= 0) ::close(errors.child);
  in_ = input.parent;
  out_ = output.parent;
  err_ = errors.parent;
}

ChildProcess::~ChildProcess() {
  if (stopGently_) Stop();
  else Kill();
  for (int fd : {out_, err_, in_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Ignoring SIGPIPE lasts for the whole test process; a closed pipe then makes write fail with
// EPIPE. A partial write also counts as false.
bool ChildProcess::WriteInput(std::string_view text) {
  ::signal(SIGPIPE, SIG_IGN);
  return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

// From "a\nb" it returns "a" and keeps "b" for the next read. An unfinished line at the time-out
// or the end stays in buffered_, where ReadRest finds it. A blank line also returns an empty
// string.
std::string ChildProcess::ReadLine(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (buffered_.find('\n') == std::string::npos) {
    const int left = MillisecondsUntil(end);
    if (left <= 0 || out_ < 0) return {};
    pollfd in{out_, POLLIN, 0};
    if (::poll(&in, 1, left) <= 0) continue;
    if (!ReadInto(out_, buffered_)) return {};
  }
  const std::size_t newline = buffered_.find('\n');
  std::string line = buffered_.substr(0, newline);
  buffered_.erase(0, newline + 1);
  return line;
}

void ChildProcess::ReadEach(const std::function<void(std::string_view)>& each, int timeoutMs) {
  // What ReadLine left over goes first, to keep the order. A piece is valid only during the call.
  if (!buffered_.empty()) each(std::exchange(buffered_, {}));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string piece;
  while (out_ >= 0 && std::chrono::steady_clock::now() < end) {
    pollfd in{out_, POLLIN, 0};
    if (::poll(&in, 1, std::min(50, MillisecondsUntil(end))) <= 0) continue;
    piece.clear();
    if (!ReadInto(out_, piece)) break;
    each(piece);
  }
}

std::string ChildProcess::ReadRest(int timeoutMs) {
  std::string all;
  ReadEach([&](std::string_view piece) { all.append(piece); }, timeoutMs);
  return all;
}

// Both streams are polled together, so a child filling one pipe is not stuck while the test waits
// on the other.
bool ChildProcess::Collect(std::chrono::steady_clock::time_point deadline, std::string& output, std::string& errors) {
  output += std::exchange(buffered_, {});
  bool outOpen = out_ >= 0, errOpen = err_ >= 0;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    // poll skips an entry whose descriptor is -1, so a closed stream no longer wakes the loop.
    pollfd fds[2] = {{outOpen ? out_ : -1, POLLIN, 0}, {errOpen ? err_ : -1, POLLIN, 0}};
    if (::poll(fds, 2, std::min(100, MillisecondsUntil(deadline))) <= 0) continue;
    // Tests for any event, as a hang-up may come without POLLIN and the read must still find the
    // end.
    if (outOpen && fds[0].revents != 0) outOpen = ReadInto(out_, output);
    if (errOpen && fds[1].revents != 0) errOpen = ReadInto(err_, errors);
  }
  return !outOpen && !errOpen;
}

bool ChildProcess::Reap(bool block) {
  // A child is reaped once; after that its pid may belong to another process. A child that never
  // started must not reach wait4, where -1 means any child.
  if (pid_ <= 0 || ended_) return ended_;
  int status = 0;
  rusage usage{};
  const pid_t got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  if (got != pid_) return false;
  ended_ = true;
  // Killed by SIGKILL (9), it gives exit code 137 and ending signal 9.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  endingSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  peakKb_ = usage.ru_maxrss;
  return true;
}

// Reaps as a side effect: once this returns false for a started child, its exit code, signal and
// peak memory are set.
bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

int ChildProcess::Wait(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still -1 for a child that never started, the same answer as a time-out.
  return exitCode_;
}

int ChildProcess::Stop(int signal, int timeoutMs) {
  // Signals the child alone, not its group, and only while it is unreaped, so the pid is still its
  // own.
  if (Running()) ::kill(pid_, signal);
  return Wait(timeoutMs);
}

void ChildProcess::Stop() {
  if (Stop(SIGTERM, 2000) == -1) Kill();
}

void ChildProcess::Kill() {
  if (!Running()) return;
  // The group may not exist yet if the child has not reached setpgid, so the child is also
  // signalled by pid.
  if (ownGroup_) ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  Reap(true);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const ChildSetup& setup) {
  ProcessResult result;
  ChildProcess child(argv, setup);
  if (!child.Started()) return result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (setup.input == ChildInput::kPipe) {
    // The input is small: written whole before anything is read.
    child.WriteInput(setup.inputText);
    child.CloseInput();
  }
  const bool closed = child.Collect(deadline, result.output, result.errors);
  // One deadline covers both steps: with a limit of 20 s and output that closed after 15 s, 5 s
  // remain for the exit.
  const int exitCode = closed ? child.Wait(MillisecondsUntil(deadline)) : -1;
  if (exitCode == -1) {  // still running at the deadline
    // What was collected so far stays in the result, with exitCode left at -1.
    child.Kill();
    return result;
  }
  result.exitCode = exitCode;
  result.endingSignal = child.EndingSignal();
  return result;
}

ChildSetup ErrorsToLog(ChildInput input) {
  ChildSetup setup;
  setup.input = input;
  setup.errors = ChildErrors::kInherited;
  return setup;
}

ProcessResult RunToEnd(const std::vector<std::string>& argv) {
  return RunProcess(argv, std::chrono::seconds(20), ErrorsToLog());
}

ChildSetup BackgroundServer(const std::string& logFile) {
  ChildSetup setup;
  setup.output = ChildOutput::kFile;
  setup.outputFile = logFile;
  setup.endsWithTest = true;
  setup.stopGently = true;
  return setup;
}

}  // namespace pelcor::test
