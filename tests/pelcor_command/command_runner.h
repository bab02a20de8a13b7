#pragma once

#include <string>
#include <vector>

namespace pelcor::test {

// What one run of the `pelcor` program gave.
struct CommandRun {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  // The lines of standard error, without their line ends.
  std::vector<std::string> ErrorLines() const;
};

struct CommandInput {
  std::string stdinText;          // fed to standard input, then closed
  bool stdoutOnTerminal = false;  // a pseudo-terminal instead of a pipe
  std::vector<std::string> environment;  // NAME=VALUE added to the test's own
};

// Runs the built `pelcor` program with `args` as a child process and waits
// for it (killed after 20 seconds, which a test then reports).
CommandRun RunPelcor(const std::vector<std::string>& args, const CommandInput& input = {});

}  // namespace pelcor::test
