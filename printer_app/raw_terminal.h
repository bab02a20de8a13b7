#pragma once

// One terminal's connection to a printer's raw port (raw_terminal.cpp).
#include <pappl/pappl.h>

#include <atomic>
#include <memory>
#include <string>

namespace pelcor::app {

struct TerminalPeer {
  pappl_printer_t* printer = nullptr;
  std::string printerName;
  std::string deviceAddress;  // whose live state answers the requests
  std::string peer;           // the terminal's address and port, for the log
  int idleMs = 0;
  // Set when the port closes (the server stops, the printer goes): a job
  // not yet ended is then dropped, never queued.
  std::shared_ptr<const std::atomic<bool>> closing;
};

// Removes the spool files of raw jobs that were never ended: a server
// killed while terminals were sending leaves them (their terminals never saw
// the connection closed by the server, so none of them was acknowledged;
// jobs that were, are kept by the journal). At start, before any port opens.
void RemoveUnendedRawJobFiles(pappl_system_t* system);

// Serves the connection until the terminal closes it (or the socket is shut
// down to stop the server): its jobs are queued on the printer as each
// ends, its requests answered. Closes fd.
void ServeTerminal(int fd, const TerminalPeer& terminal);

}  // namespace pelcor::app
