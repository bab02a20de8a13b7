// pelcor: the command-line companion of the printer library. The first
// argument names a sub-command from the table in subcommand_table.cpp.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "subcommand.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "Usage: pelcor COMMAND [ARGS...]\n\nCommands:\n";
  for (const pelcor_cli::Subcommand& command : pelcor_cli::Subcommands()) {
    // Brings the summaries to a common column: "print" has 5 letters and gets 7 blanks. Capping
    // the length at 11 keeps one blank after a longer name and stops the unsigned subtraction from
    // wrapping.
    out << "  " << command.name << std::string(12 - std::min<std::size_t>(command.name.size(), 11), ' ')
        << command.summary << "\n";
  }
  out << "\n'pelcor COMMAND --help' describes each command.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A missing or unknown command is a usage error: help on standard error, status 2. Help that was
  // asked for goes to standard output with status 0.
  if (argc < 2) {
    PrintUsage(std::cerr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << "pelcor " << PELCOR_VERSION << "\n";
    return 0;
  }
  for (const pelcor_cli::Subcommand& command : pelcor_cli::Subcommands()) {
    if (command.name != name) continue;
    try {
      // Skips the program and command names. Exceptions a command lets out end as status 1.
      return command.run(pelcor_cli::Arguments(argv + 2, argv + argc));
    } catch (const std::exception& error) {
      std::cerr << "pelcor " << name << ": " << error.what() << "\n";
      return 1;
    }
  }
  std::cerr << "pelcor: no command '" << name << "'\n";
  PrintUsage(std::cerr);
  return 2;
}
