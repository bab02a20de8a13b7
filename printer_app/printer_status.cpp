// The printer's state, read through its device (pelcor's schemes answer
// with the real-time status; PAPPL's own schemes report nothing), shown as
// printer-state-reasons and the paper supply, and checked before each job.
#include <unistd.h>

#include <cstring>
#include <string>

#include "app.h"
#include "device_listing.h"
#include "printer_state_map.h"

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
  if (!DeviceAnswersStatus(printer)) return true;
  // Busy with a job: the job's own checks keep the reasons current.
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return true;
  ReadDevice(printer, device);
  papplPrinterCloseDevice(printer);
  return true;
}

bool PollAllPrinters(pappl_system_t* system, void*) {
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void*) {
        StartQueueOfIdlePrinter(printer);
        PollIdlePrinter(printer);
      },
      nullptr);
  return true;
}

}  // namespace

bool UpdatePrinterStatus(pappl_printer_t* printer) { return PollIdlePrinter(printer); }

namespace {

// Why a job waits, the most fundamental first: a printer that does not
// answer may also have no paper, but cannot say so.
const char* WhyHeld(pappl_preason_t reasons) {
  if ((reasons & PAPPL_PREASON_OFFLINE) != 0) return "the printer does not answer";
  if ((reasons & PAPPL_PREASON_MEDIA_EMPTY) != 0) return "the paper is out";
  return "the cover is open";
}

}  // namespace

bool WaitForPrintablePrinter(pappl_job_t* job, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  BlockedWait wait;
  wait.poll = [&] { return ReadDevice(printer, device); };
  wait.report = [&](pappl_preason_t reasons) {
    if (!BlocksPrinting(reasons)) {
      papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
      return;
    }
    papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
    const char* why = WhyHeld(reasons);
    papplJobSetMessage(job, "Waiting: %s.", why);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Held back: %s.", why);
  };
  wait.pause = [] { usleep(kBlockedPollMicroseconds); };
  wait.stop = [&] { return papplJobIsCanceled(job); };
  return WaitUntilPrintable(wait);
}

bool ReadStatusAfterJob(pappl_job_t* job, pappl_device_t* device) {
  return (ReadDevice(papplJobGetPrinter(job), device) & PAPPL_PREASON_OFFLINE) == 0;
}

void StartStatusPolling(pappl_system_t* system, int intervalSeconds) {
  papplSystemAddTimerCallback(system, 0, intervalSeconds, PollAllPrinters, nullptr);
}

}  // namespace pelcor::app
