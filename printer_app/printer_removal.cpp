// Deleting a printer in PAPPL 1.3 frees its jobs but keeps the documents of
// those that had not ended (held, pending, printing) in the spool folder,
// where nothing ever reads them again: they pile up, and a later printer
// that gets the same id (after a restart) would seem to own them.
//
// This program defines papplPrinterDelete itself (PAPPL's Delete-Printer
// operation and its web page call it through the dynamic linker, which
// finds the program's exported definition first). It passes the printer on
// to PAPPL's own function (once no status poll uses it) and then removes every spooled document of that
// printer: PAPPL names them "p<printer-id, 5 digits>j<job-id>-...", in the
// system's spool folder.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app.h"
#include "raw_ports.h"
#include "status_poller.h"

namespace pelcor::app {

namespace {

namespace fs = std::filesystem;

using PrinterDelete = void (*)(pappl_printer_t*);

std::string JobFilePrefix(int printerId) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "p%05dj", printerId);
  return prefix;
}

}  // namespace

int RemoveSpooledJobFiles(int printerId) {
  const fs::path folder = SpoolFolder();
  if (folder.empty() || printerId <= 0) return 0;
  const std::string prefix = JobFilePrefix(printerId);
  int removed = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 || !entry.is_regular_file(error)) continue;
    if (fs::remove(entry.path(), error)) ++removed;
  }
  return removed;
}

}  // namespace pelcor::app

extern "C" __attribute__((visibility("default"))) void papplPrinterDelete(pappl_printer_t* printer) {
  using namespace pelcor::app;
  static const auto papplOwn = reinterpret_cast<PrinterDelete>(dlsym(RTLD_NEXT, "papplPrinterDelete"));
  if (papplOwn == nullptr || printer == nullptr) return;
  // The printer is freed inside PAPPL's function: ask first.
  const int printerId = papplPrinterGetID(printer);
  pappl_system_t* system = papplPrinterGetSystem(printer);
  // No terminal's thread may still use the printer once it is freed.
  StopRawPortOf(printer);
  // A status poll running on its own thread must not have it freed under it.
  StopPollingPrinter(printer);
  papplOwn(printer);
  PrinterGone(printer);
  if (const int removed = RemoveSpooledJobFiles(printerId); removed > 0) {
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Removed %d spooled document(s) of deleted printer %d.", removed, printerId);
  }
}
