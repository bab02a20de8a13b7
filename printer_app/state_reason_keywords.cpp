// printer-state-reasons with their severity. CUPS, its IPP backend and
// desktop clients read a reason's severity from its suffix: "-error" stops
// and alerts, "-warning" informs, "-report" is a note. PAPPL 1.3 sends the
// bare keywords ("media-empty"), which clients must take as errors, so a
// roll running low would alarm like an empty one (the keywords and their
// severities are in printer_reasons.cpp). PAPPL turns each reason
// bit into its keyword with _papplPrinterReasonString, through the dynamic
// linker, for printer-state-reasons, system-state-reasons and its web pages.
// This program defines that function itself (as job_lifecycle.cpp does for the
// job threads): the exported definition in the executable is found first,
// and a bit it does not know is passed to PAPPL's own.
//
// Reasons PAPPL adds as words of its own (hold-new-jobs, paused,
// moving-to-paused) do not come through here and stay as they are: they
// tell what the queue does, not what is wrong with the printer, and CUPS
// uses the same bare words for its own queues. A CUPS queue in front of
// this program shows hold-new-jobs while a job prints; cupsd holds its own
// jobs only when asked itself, never because of that reason.
#include <dlfcn.h>

#include "app.h"
#include "printer_reasons.h"

#ifdef PELCOR_APP_PAPPL_1_3_STAND_INS

namespace {

using ReasonString = const char* (*)(pappl_preason_t);

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* _papplPrinterReasonString(pappl_preason_t value) {
  if (const pelcor::app::PrinterReason* entry = pelcor::app::FindPrinterReason(value)) return entry->keyword;
  static const auto papplOwn = reinterpret_cast<ReasonString>(dlsym(RTLD_NEXT, "_papplPrinterReasonString"));
  return papplOwn != nullptr ? papplOwn(value) : "none";
}
#endif
