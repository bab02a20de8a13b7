#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelcor::test {

// Where a child's standard input comes from.
enum class ChildInput {
  kNull,  // /dev/null: a program that reads gets end of file at once
  kPipe,  // a pipe: WriteInput / CloseInput (RunProcess writes `inputText`)
};

// Where its standard output goes.
enum class ChildOutput {
  kPipe,      // read with ReadLine, ReadRest, ReadEach or Collect
  kTerminal,  // a pseudo-terminal, read the same way: the program sees a terminal
  kFile,      // `outputFile`, created or emptied (a server's log)
};

// Where its standard error goes.
enum class ChildErrors {
  kWithOutput,  // wherever standard output goes
  kInherited,   // the test's own (it shows in the test's log)
  kPipe,        // a pipe of its own, read with Collect
};

// How a child program is started. The defaults suit a client program run to
// its end: nothing to read, both streams together, a process group of its
// own so that killing it at a time-out reaches what it started.
struct ChildSetup {
  ChildInput input = ChildInput::kNull;
  std::string inputText;  // with kPipe, RunProcess writes this and closes the pipe
  ChildOutput output = ChildOutput::kPipe;
  std::string outputFile;  // with ChildOutput::kFile
  ChildErrors errors = ChildErrors::kWithOutput;
  std::vector<std::string> environment;  // NAME=VALUE, added to the test's own or replacing it
  std::string workingFolder;             // empty: the test's own
  bool ownProcessGroup = true;
  // Sent SIGTERM when the test process dies: a test killed from outside (a
  // time-out) runs no destructor, and a server must not live on after it.
  bool endsWithTest = false;
  // What the destructor does to a child still running: Stop() (SIGTERM,
  // then SIGKILL after two seconds) when true, SIGKILL at once when false.
  bool stopGently = false;
};

// A program started as a child process (argv[0] is its path). Still
// running when the object goes away, it is stopped (see stopGently) and
// reaped, whatever happened to the test meanwhile.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildSetup& setup = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  int Pid() const { return pid_; }

  // The next line of standard output (without its newline); empty after
  // timeoutMs or at the output's end.
  std::string ReadLine(int timeoutMs = 5000);
  // Everything written to standard output until it closes (or timeoutMs passes).
  std::string ReadRest(int timeoutMs = 10000);
  // Hands every piece of standard output to `each` as it comes, until the
  // output closes (or timeoutMs passes): for more output than a test keeps.
  void ReadEach(const std::function<void(std::string_view)>& each, int timeoutMs);
  // Standard output and standard error (kPipe) until both close or the
  // deadline passes; true when both closed.
  bool Collect(std::chrono::steady_clock::time_point deadline, std::string& output, std::string& errors);

  // Writes to standard input (ChildInput::kPipe); false when it could not
  // take all of it (a program that has ended fails the write, not the test).
  bool WriteInput(std::string_view text);
  void CloseInput();

  // False once it has ended (a crash, for one).
  bool Running();
  // Waits up to timeoutMs for it to end: its exit status, 128 + n when
  // signal n ended it, -1 when it is still running.
  int Wait(int timeoutMs = 10000);
  // Sends the signal, then waits as Wait does.
  int Stop(int signal, int timeoutMs = 5000);
  // SIGTERM; SIGKILL (to its process group too) if it has not ended within
  // two seconds.
  void Stop();
  // Kills it (and its process group) at once and reaps it.
  void Kill();
  // Set once it has ended: the signal that ended it (0 when it exited), and
  // its peak resident memory in kB as the kernel counted it.
  int EndingSignal() const { return endingSignal_; }
  long PeakKb() const { return peakKb_; }

 private:
  bool Reap(bool block);

  int pid_ = -1;
  bool ended_ = false;
  bool ownGroup_ = false;
  bool stopGently_ = false;
  int exitCode_ = -1;
  int endingSignal_ = 0;
  long peakKb_ = -1;
  int out_ = -1;
  int err_ = -1;
  int in_ = -1;
  std::string buffered_;
};

struct ProcessResult {
  int exitCode = -1;   // as Wait gives it; -1 when it did not end in time (then killed)
  std::string output;  // standard output (with standard error when kWithOutput)
  std::string errors;  // standard error, with ChildErrors::kPipe
  int endingSignal = 0;
  bool TimedOut() const { return exitCode == -1; }
};

// Runs a program to its end, at most `limit` (then kills it), and collects
// what it wrote.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const ChildSetup& setup = {});

// Standard error left to the test's log, as a shell leaves it on the
// terminal: for programs whose standard output a test reads line by line.
ChildSetup ErrorsToLog(ChildInput input = ChildInput::kNull);

// Runs a program to its end (at most 20 seconds) with ErrorsToLog():
// its standard output collected.
ProcessResult RunToEnd(const std::vector<std::string>& argv);

// A server left running in the background, its standard output and error
// in `logFile`, ended with the test however the test ends.
ChildSetup BackgroundServer(const std::string& logFile);

}  // namespace pelcor::test
