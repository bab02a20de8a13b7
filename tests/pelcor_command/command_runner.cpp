/*
 * Runs the command-line program as a child with its input fed from a string and hands back its
 * exit code and both output streams, with the error stream also available line by line.
 */
#include "command_runner.h"

#include <chrono>
#include <sstream>

#include "support/child_process.h"

namespace pelcor::test {

std::vector<std::string> CommandRun::ErrorLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

CommandRun RunPelcor(const std::vector<std::string>& args, const CommandInput& input) {
  std::vector<std::string> argv{PELCOR_COMMAND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildSetup setup;
  setup.input = ChildInput::kPipe;
  setup.inputText = input.stdinText;
  setup.output = input.stdoutOnTerminal ? ChildOutput::kTerminal : ChildOutput::kPipe;
  setup.errors = ChildErrors::kPipe;
  setup.environment = input.environment;
  setup.ownProcessGroup = false;
  const ProcessResult result = RunProcess(argv, std::chrono::seconds(20), setup);
  CommandRun run;
  // A child ended by a signal gets -1, which cannot be mistaken for the exit codes 0, 1 and 2 that
  // tests look for.
  run.exitCode = result.endingSignal != 0 ? -1 : result.exitCode;
  run.out = result.output;
  run.err = result.errors;
  return run;
}

}  // namespace pelcor::test
