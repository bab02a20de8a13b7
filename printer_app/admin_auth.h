#pragma once

// Who may administer the server (add, change and delete printers, through
// IPP and the web forms alike). A client on the control socket may: only
// the server's own user can reach that socket (control_socket.cpp). Any
// other client must log in as an administrator with HTTP Basic, checked
// against the password file; from another host administration is refused
// outright, since the server has no TLS to carry a password safely.
// Printing and a job's own requests stay open to every client.
#include <string>

#include <pappl/pappl.h>

namespace pelcor::app {

void RequireAdministratorLogin(pappl_system_t* system, const std::string& passwordFile);

// Where the password file is when no -o admin-password-file= names it:
// next to the server's state (app_system.cpp).
std::string DefaultAdminPasswordFile();

// The "admin-password" sub-command: sets NAME's password, read from
// standard input, in the password file (created with mode 0600).
int SetAdministratorPassword(int argc, char* argv[]);

}  // namespace pelcor::app
