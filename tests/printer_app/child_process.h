#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pelcor::test {

struct ProcessResult {
  int exitCode = -1;     // -1 when it did not end by itself in time (then killed)
  std::string output;    // standard output and standard error together
  bool TimedOut() const { return exitCode == -1; }
};

// Runs a program to its end (at most `limit`, then kills it) and collects
// what it printed. argv[0] is the program's path.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& workingFolder = "");

// A program left running in the background (a server): stopped with
// SIGTERM, then SIGKILL if it does not end within two seconds, when the
// object goes away, whatever happened to the test meanwhile.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::string& outputFile);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool Running();  // false once it has ended (a crash, for one)
  int Pid() const { return pid_; }
  void Stop();

 private:
  int pid_ = -1;
  bool ended_ = false;
};

}  // namespace pelcor::test
