// pelcor-printer-app: pelcor receipt printers as IPP Everywhere printers.
// The sub-commands and options are PAPPL's standard ones (server, add,
// submit, ... with -o server-port=N and the like); "devices" is answered
// here so that it never browses the network, and "admin-password" sets an
// administrator's password (admin_auth.cpp).
#include <cstdio>
#include <cstring>
#include <string>

#include "admin_auth.h"
#include "app.h"
#include "control_socket.h"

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
  if (command != nullptr && std::strcmp(command, "admin-password") == 0) return SetAdministratorPassword(argc, argv);
  std::string why;
  if (!UsePrivateControlFolder(command != nullptr && std::strcmp(command, "server") == 0, why)) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, why.c_str());
    return 1;
  }
  RegisterPelcorSchemes();
  return papplMainloop(argc, argv, kVersion, kFooterHtml, DriverCount(), Drivers(), AutoAddDriver, ConfigureDriver,
                       nullptr, nullptr, CreateSystem, nullptr, nullptr);
}
