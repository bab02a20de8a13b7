#pragma once

#include <string>
#include <vector>

namespace pelcor_cli::test {

// A program started with its standard output on a pipe (and, when asked,
// its standard input on another); killed and reaped by the destructor if
// still running.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, bool withInput = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  int Pid() const { return pid_; }
  // The next line of output (without its newline); empty after timeoutMs.
  std::string ReadLine(int timeoutMs = 5000);
  // Everything written until the output closes (or timeoutMs passes).
  std::string ReadRest(int timeoutMs = 10000);
  // Sends the signal and waits up to timeoutMs for the exit status (-1 when
  // it did not end, 128 + n when a signal ended it).
  int Stop(int signal, int timeoutMs = 5000);
  int Wait(int timeoutMs = 10000);
  // Writes to the program's standard input (started withInput); false when
  // it could not take all of it.
  bool WriteInput(const std::string& text);

 private:
  int pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string buffered_;
};

// Runs a program to its end: exit status and everything it wrote to stdout.
struct RunResult {
  int status;
  std::string output;
};
RunResult RunToEnd(const std::vector<std::string>& argv);

}  // namespace pelcor_cli::test
