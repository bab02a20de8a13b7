/*
 * Translates printer reason bits into keywords and severities through one constant table, which
 * the lookup, the severity ranking and the header's ForEachPrinterReason template share. The table
 * is never written, so calls need no order or locking, and pointers into it stay valid for the
 * whole run.
 */
#include "printer_reasons.h"

#include <iterator>

namespace pelcor::app {

namespace {

// What a receipt printer's condition means for its queue: it cannot print
// (error), it soon cannot or does not answer (warning), or it only tells
// (report).
constexpr PrinterReason kReasons[] = {
    {PAPPL_PREASON_OTHER, "other", "other-error", Severity::kError},
    {PAPPL_PREASON_COVER_OPEN, "cover-open", "cover-open-error", Severity::kError},
    {PAPPL_PREASON_INPUT_TRAY_MISSING, "input-tray-missing", "input-tray-missing-error", Severity::kError},
    {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "marker-supply-empty", "marker-supply-empty-error", Severity::kError},
    {PAPPL_PREASON_MARKER_SUPPLY_LOW, "marker-supply-low", "marker-supply-low-warning", Severity::kWarning},
    {PAPPL_PREASON_MARKER_WASTE_ALMOST_FULL, "marker-waste-almost-full", "marker-waste-almost-full-warning",
     Severity::kWarning},
    {PAPPL_PREASON_MARKER_WASTE_FULL, "marker-waste-full", "marker-waste-full-error", Severity::kError},
    {PAPPL_PREASON_MEDIA_EMPTY, "media-empty", "media-empty-error", Severity::kError},
    {PAPPL_PREASON_MEDIA_JAM, "media-jam", "media-jam-error", Severity::kError},
    {PAPPL_PREASON_MEDIA_LOW, "media-low", "media-low-warning", Severity::kWarning},
    {PAPPL_PREASON_MEDIA_NEEDED, "media-needed", "media-needed-error", Severity::kError},
    // A printer that does not answer holds its jobs until it does.
    {PAPPL_PREASON_OFFLINE, "offline", "offline-warning", Severity::kWarning},
    {PAPPL_PREASON_SPOOL_AREA_FULL, "spool-area-full", "spool-area-full-report", Severity::kReport},
    {PAPPL_PREASON_TONER_EMPTY, "toner-empty", "toner-empty-error", Severity::kError},
    {PAPPL_PREASON_TONER_LOW, "toner-low", "toner-low-warning", Severity::kWarning},
    {PAPPL_PREASON_DOOR_OPEN, "door-open", "door-open-error", Severity::kError},
};

}  // namespace

// Begin and end form a half-open range. They let the header's template walk the table, which has
// internal linkage here; reasons of equal severity are visited in table order.
const PrinterReason* PrinterReasonsBegin() { return std::begin(kReasons); }
const PrinterReason* PrinterReasonsEnd() { return std::end(kReasons); }

// Compares for equality, so pass a single bit: a combination of bits, or PAPPL_PREASON_NONE, gives
// null.
const PrinterReason* FindPrinterReason(pappl_preason_t reason) {
  for (const PrinterReason& entry : kReasons) {
    if (entry.reason == reason) return &entry;
  }
  return nullptr;
}

Severity WorstSeverity(pappl_preason_t reasons) {
  Severity worst = Severity::kReport;
  for (const PrinterReason& entry : kReasons) {
    // Relies on Severity being declared from mildest to worst. With cover-open and media-low both
    // set, cover-open raises worst to kError and media-low's kWarning no longer changes it.
    if ((reasons & entry.reason) != 0 && entry.severity > worst) worst = entry.severity;
  }
  return worst;
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kReport: return "report";
  }
  // Reached only by a value that is no enumerator, so the caller never gets null.
  return "report";
}

}  // namespace pelcor::app
