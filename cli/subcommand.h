#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelcor_cli {

using Arguments = std::vector<std::string>;

// One sub-command of `pelcor`: `pelcor <name> ARGS...`. Each lives in a file
// of its own (<name>_command.cpp), answers `--help` itself, and returns the
// program's exit status: 0 done, 1 failed, 2 wrong usage.
struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for `pelcor --help`
  int (*run)(const Arguments& args);  // the arguments after the name
};

// Every sub-command, in the order `pelcor --help` lists them
// (subcommand_table.cpp: add new ones there).
const std::vector<Subcommand>& Subcommands();

int RunPrint(const Arguments& args);
int RunStatus(const Arguments& args);
int RunSend(const Arguments& args);
int RunList(const Arguments& args);
int RunRender(const Arguments& args);
int RunEmulate(const Arguments& args);
int RunProbe(const Arguments& args);

// Shared by the sub-commands: "pelcor <name>: <message>" on stderr, and the
// status for wrong usage.
int UsageError(std::string_view command, std::string_view message);
bool WantsHelp(const Arguments& args);

}  // namespace pelcor_cli
