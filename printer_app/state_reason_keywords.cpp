// printer-state-reasons with their severity. CUPS, its IPP backend and
// desktop clients read a reason's severity from its suffix: "-error" stops
// and alerts, "-warning" informs, "-report" is a note. PAPPL 1.3 sends the
// bare keywords ("media-empty"), which clients must take as errors, so a
// roll running low would alarm like an empty one. PAPPL turns each reason
// bit into its keyword with _papplPrinterReasonString, through the dynamic
// linker, for printer-state-reasons, system-state-reasons and its web pages.
// This program defines that function itself (as job_threads.cpp does for the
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

#ifdef PELCOR_APP_REASON_KEYWORDS

namespace pelcor::app {

namespace {

struct ReasonKeyword {
  pappl_preason_t bit;
  const char* keyword;
};

// Every reason a device reports in PAPPL 1.3; the severity is that of the
// printer's condition: it cannot print (error), it soon cannot (warning),
// or it only tells (report, as CUPS's own backends report "offline").
constexpr ReasonKeyword kKeywords[] = {
    {PAPPL_PREASON_OTHER, "other-error"},
    {PAPPL_PREASON_COVER_OPEN, "cover-open-error"},
    {PAPPL_PREASON_INPUT_TRAY_MISSING, "input-tray-missing-error"},
    {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "marker-supply-empty-error"},
    {PAPPL_PREASON_MARKER_SUPPLY_LOW, "marker-supply-low-warning"},
    {PAPPL_PREASON_MARKER_WASTE_ALMOST_FULL, "marker-waste-almost-full-warning"},
    {PAPPL_PREASON_MARKER_WASTE_FULL, "marker-waste-full-error"},
    {PAPPL_PREASON_MEDIA_EMPTY, "media-empty-error"},
    {PAPPL_PREASON_MEDIA_JAM, "media-jam-error"},
    {PAPPL_PREASON_MEDIA_LOW, "media-low-warning"},
    {PAPPL_PREASON_MEDIA_NEEDED, "media-needed-error"},
    {PAPPL_PREASON_OFFLINE, "offline-report"},
    {PAPPL_PREASON_SPOOL_AREA_FULL, "spool-area-full-report"},
    {PAPPL_PREASON_TONER_EMPTY, "toner-empty-error"},
    {PAPPL_PREASON_TONER_LOW, "toner-low-warning"},
    {PAPPL_PREASON_DOOR_OPEN, "door-open-error"},
};

using ReasonString = const char* (*)(pappl_preason_t);

}  // namespace

}  // namespace pelcor::app

extern "C" __attribute__((visibility("default"))) const char* _papplPrinterReasonString(pappl_preason_t value) {
  using namespace pelcor::app;
  for (const ReasonKeyword& entry : kKeywords) {
    if (entry.bit == value) return entry.keyword;
  }
  static const auto papplOwn = reinterpret_cast<ReasonString>(dlsym(RTLD_NEXT, "_papplPrinterReasonString"));
  return papplOwn != nullptr ? papplOwn(value) : "none";
}
#endif
