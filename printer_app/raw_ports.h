#pragma once

// Each printer's own raw ESC/POS port (raw_ports.cpp, raw_terminal.cpp):
// POS terminals connect to it by TCP, as to a printer's port 9100, any
// number at once. Each connection's bytes become one job of the printer's
// queue, ended by the terminal closing the connection or staying quiet for
// the idle time; the terminal's real-time status requests are answered at
// once from the printer's live state and kept out of the job.
//
// The port is the printer's "raw-port" option (a driver vendor option,
// 0: none), which the administrator sets like any printer default
// (`modify -o raw-port=9100`, Set-Printer-Attributes raw-port-default, the
// printer's defaults page) and which PAPPL keeps in its state file.
#include <pappl/pappl.h>

#include <string>

namespace pelcor::app {

inline constexpr const char* kRawPortOption = "raw-port";
inline constexpr int kDefaultRawIdleSeconds = 10;
// Terminals connected at once to one printer; more are turned away.
inline constexpr int kMostTerminalsPerPrinter = 64;

struct RawPortSettings {
  std::string listenHost = "localhost";  // "*": every address
  int idleSeconds = kDefaultRawIdleSeconds;
};

// Binds the ports of the system's printers and follows every change of
// their options, creations and deletions (once, as the server starts).
void StartRawPorts(pappl_system_t* system, const RawPortSettings& settings);
// Closes every port and connection (the server stops).
void StopRawPorts();
// Closes the printer's port and its connections (before it is deleted).
void StopRawPortOf(pappl_printer_t* printer);
// What keeps the printer's port from listening (for its web page); empty
// when it listens or has none.
std::string RawPortProblem(pappl_printer_t* printer);

}  // namespace pelcor::app
