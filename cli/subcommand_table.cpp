/*
 * Ties the name of each sub-command to the function that runs it, and gives the sub-commands their
 * common answer to wrong usage and their common test for a wish for help. A caller looks a name up
 * in the table and calls its function with the remaining arguments; the function's result is the
 * exit status.
 */
#include <iostream>

#include "subcommand.h"

namespace pelcor_cli {

const std::vector<Subcommand>& Subcommands() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Subcommand> table = {
      {"print", "print text, pictures, feeds, cuts and the drawer, in the order given", &RunPrint},
      {"status", "the printer's state by name (or --json)", &RunStatus},
      {"send", "send raw bytes given in hex or from a file, and show the reply", &RunSend},
      {"list", "USB printers and serial lines on this machine, and whether you may open them", &RunList},
      {"render", "draw what an ESC/POS byte stream prints, as PNG, or explain it command by command",
       &RunRender},
      {"emulate", "a virtual printer on a pseudo-terminal or a TCP port that answers and keeps its pages",
       &RunEmulate},
      {"probe", "ask a printer its maker and model, and name the profile made for it", &RunProbe},
  };
  return table;
}

int UsageError(std::string_view command, std::string_view message) {
  std::cerr << "pelcor " << command << ": " << message << "\n"
            << "Try 'pelcor " << command << " --help'.\n";
  return 2;
}

bool WantsHelp(const Arguments& args) {
  // Looks at every position, so "-h" counts even where an option's value would stand.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace pelcor_cli
