#pragma once

// The status poll's threads (status_poller.cpp; StartStatusPolling in
// app.h starts them).
#include <pappl/pappl.h>

namespace pelcor::app {

// Ends the rounds and waits for every poll still running (the server
// stops: before PAPPL deletes the system).
void StopStatusPolling();

// Before a printer is deleted: no poll of it starts from now on, and one
// running has ended when this returns. PrinterGone after the deletion.
void StopPollingPrinter(pappl_printer_t* printer);
void PrinterGone(pappl_printer_t* printer);

// Whether the printer's status must be read through its device now
// (printer_status.cpp): false when its link's live state was shown, or its
// device cannot answer.
bool PrinterStatusNeedsAsking(pappl_printer_t* printer);

}  // namespace pelcor::app
