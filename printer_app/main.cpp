// pelcor-printer-app: pelcor receipt printers as IPP Everywhere printers.
// The sub-commands and options are PAPPL's standard ones (server, add,
// submit, ... with -o server-port=N and the like); "devices" is answered
// here so that it never browses the network.
#include <cstring>

#include "app.h"

namespace {

// The first argument that is not an option is the sub-command.
const char* SubCommand(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return argv[i];
    // Options that take a value in the next argument.
    if (std::strlen(argv[i]) == 2 && std::strchr("adimnoruv", argv[i][1]) != nullptr) ++i;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace pelcor::app;
  const char* command = SubCommand(argc, argv);
  if (command != nullptr && std::strcmp(command, "devices") == 0) return ShowDevices();
  RegisterPelcorSchemes();
  return papplMainloop(argc, argv, kVersion, kFooterHtml, DriverCount(), Drivers(), AutoAddDriver, ConfigureDriver,
                       nullptr, nullptr, CreateSystem, nullptr, nullptr);
}
