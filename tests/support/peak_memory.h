#pragma once
// Runs a piece of work in a forked child and reports how far the child's
// resident memory rose above where it started, and whether the work ended
// within a time limit. A child of its own keeps the parent's earlier
// allocations out of the figure, and a bomb that would run for minutes is
// killed by the alarm instead of holding up the suite.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace pelcor::test {

struct ChildRun {
  bool finished = false;         // exited by itself within the time limit
  int result = -1000;            // what the work returned (when finished)
  std::int64_t peakGrowth = -1;  // bytes of resident memory above the start
};

namespace peak_memory_detail {

// A field of /proc/self/status in bytes (the kernel writes kB).
inline std::int64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name == key) {
      std::int64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

}  // namespace peak_memory_detail

// `work` returns a small status (it becomes part of the report through a
// pipe). The child starts its own peak count at the fork (writing 5 to
// clear_refs resets the high-water mark to the current resident size).
inline ChildRun RunInChild(const std::function<int()>& work, unsigned timeLimitSeconds) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipeEnds[0]);
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
    }
    const std::int64_t start = peak_memory_detail::StatusBytes("VmRSS:");
    ::alarm(timeLimitSeconds);  // default action: the child dies
    const std::int64_t report[2] = {work(), peak_memory_detail::StatusBytes("VmHWM:") - start};
    const bool sent = ::write(pipeEnds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::int64_t report[2] = {0, 0};
  const ssize_t got = ::read(pipeEnds[0], report, sizeof report);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildRun run;
  run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == static_cast<ssize_t>(sizeof report);
  if (run.finished) {
    run.result = static_cast<int>(report[0]);
    run.peakGrowth = report[1];
  }
  return run;
}

}  // namespace pelcor::test
