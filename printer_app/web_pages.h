#pragma once

// What the web interface adds to PAPPL's pages: this program's words for
// its rolls, options and reasons (in every language PAPPL has, and in the
// strings file IPP clients read), its own icons, and for every printer an
// overview page: the state in words and colour, the device, the roll, the
// options, and pictures of the recent receipts as the virtual printer draws
// them from the bytes each job sent.
#include <pappl/pappl.h>

namespace pelcor::app {

// Once, before the system runs (so that its icons replace PAPPL's).
void RegisterWebInterface(pappl_system_t* system);

// For each printer as it is created (PAPPL's create callback), before PAPPL
// adds its own pages.
void AddPrinterWebPages(pappl_printer_t* printer);

}  // namespace pelcor::app
