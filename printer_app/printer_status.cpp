// The printer's state, shown as printer-state-reasons and the paper supply,
// and checked before each job. A printer whose link is watched shows its
// live state (live_state.cpp); the status poll here reads the state through
// the device (pelcor's schemes answer with the real-time status; PAPPL's own
// schemes report nothing) only where no link is watched: a printer not
// reached yet or whose link is down (the poll's request connects it
// again), one that answers no status request and so cannot be watched, and
// devices that never answer (capture files, PAPPL's own schemes, which the
// poll leaves alone). The poll's rounds run on threads of their own
// (status_poller.cpp).
#include <unistd.h>

#include <cstring>
#include <string>

#include "app.h"
#include "device_listing.h"
#include "live_state.h"
#include "printer_state_map.h"
#include "shared_links.h"
#include "status_poller.h"

namespace pelcor::app {

namespace {

// Between two looks at a printer that holds a job back.
constexpr unsigned kBlockedPollMicroseconds = 500 * 1000;

void ShowReasons(pappl_printer_t* printer, pappl_preason_t reasons) {
  const pappl_preason_t ours = reasons & kStatusReasons;
  papplPrinterSetReasons(printer, ours, kStatusReasons & ~ours);
}

void ShowSupplies(pappl_printer_t* printer, pappl_device_t* device) {
  pappl_supply_t supply[1];
  if (papplDeviceGetSupplies(device, 1, supply) == 1) papplPrinterSetSupplies(printer, 1, supply);
}

pappl_preason_t ReadDevice(pappl_printer_t* printer, pappl_device_t* device) {
  const pappl_preason_t reasons = papplDeviceGetStatus(device);
  ShowReasons(printer, reasons);
  ShowSupplies(printer, device);
  return reasons;
}

// Only devices that can answer are opened between jobs: opening a file
// device would truncate its file or block on a pipe.
bool DeviceAnswersStatus(pappl_printer_t* printer) {
  const char* uri = papplPrinterGetDeviceURI(printer);
  if (uri == nullptr) return false;
  const std::string text(uri);
  return !AddressForDeviceUri(text).empty() && text.rfind("pelcor-file:", 0) != 0;
}

bool PollIdlePrinter(pappl_printer_t* printer) {
  if (!DeviceAnswersStatus(printer) || ShowLiveStateOf(printer)) return true;
  // Busy with a job: the job's own checks keep the reasons current.
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return true;
  ReadDevice(printer, device);
  papplPrinterCloseDevice(printer);
  return true;
}

}  // namespace

bool UpdatePrinterStatus(pappl_printer_t* printer) { return PollIdlePrinter(printer); }

bool PrinterStatusNeedsAsking(pappl_printer_t* printer) {
  return DeviceAnswersStatus(printer) && !ShowLiveStateOf(printer);
}

namespace {

// Why a job waits, the most fundamental first: a printer that does not
// answer may also have no paper, but cannot say so.
const char* WhyHeld(pappl_preason_t reasons) {
  if ((reasons & PAPPL_PREASON_OFFLINE) != 0) return "the printer does not answer";
  if ((reasons & PAPPL_PREASON_MEDIA_EMPTY) != 0) return "the paper is out";
  if ((reasons & PAPPL_PREASON_COVER_OPEN) != 0) return "the cover is open";
  return "the printer is offline or reports an error";
}

}  // namespace

bool WaitForPrintablePrinter(pappl_job_t* job, pappl_device_t* device, bool afterStop) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  BlockedWait wait;
  // A printer that stopped a job waits until it is fully back, offline
  // without a named cause included: it would stop the next copy the same way.
  if (afterStop) wait.blocking |= PAPPL_PREASON_OTHER;
  const char* then = afterStop ? "; then the job is printed again from its start" : "";
  wait.poll = [&] { return ReadDevice(printer, device); };
  wait.report = [&](pappl_preason_t reasons) {
    if ((reasons & wait.blocking) == 0) {
      papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
      return;
    }
    papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
    const char* why = WhyHeld(reasons);
    papplJobSetMessage(job, "Waiting: %s%s.", why, then);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Held back: %s.", why);
  };
  wait.pause = [] { usleep(kBlockedPollMicroseconds); };
  // A stopping server does not wait for paper: the journal keeps the job.
  wait.stop = [&] { return papplJobIsCanceled(job) || ServerStopping(); };
  return WaitUntilPrintable(wait);
}

bool ReadStatusAfterJob(pappl_job_t* job, pappl_device_t* device) {
  return (ReadDevice(papplJobGetPrinter(job), device) & PAPPL_PREASON_OFFLINE) == 0;
}

}  // namespace pelcor::app
