#pragma once

// The printer's reasons as clients read them: each reason bit's keyword
// with its severity suffix (RFC 8011: "-error" the printer cannot print,
// "-warning" it soon cannot or needs a look, "-report" a note). CUPS, its IPP
// backend and desktop clients act on the suffix; a bare keyword counts as an
// error. One table, used for IPP answers (state_reason_keywords.cpp) and
// for the web pages' words and colours.
#include <string>

#include <pappl/pappl.h>

namespace pelcor::app {

enum class Severity { kReport, kWarning, kError };

struct PrinterReason {
  pappl_preason_t reason;
  const char* bare;       // "media-empty"
  const char* keyword;    // "media-empty-error": what clients are sent
  Severity severity;
};

// Every reason bit of PAPPL 1.3; null for a bit it does not have.
const PrinterReason* FindPrinterReason(pappl_preason_t reason);
// Each reason of the table in `reasons`, most severe first.
template <typename Visit>
void ForEachPrinterReason(pappl_preason_t reasons, Visit visit);

// The printer is as bad as its worst reason (kReport without any).
Severity WorstSeverity(pappl_preason_t reasons);
// "error", "warning" or "report".
const char* SeverityName(Severity severity);

// ---- implementation of the template -------------------------------------
const PrinterReason* PrinterReasonsBegin();
const PrinterReason* PrinterReasonsEnd();

template <typename Visit>
void ForEachPrinterReason(pappl_preason_t reasons, Visit visit) {
  for (Severity severity : {Severity::kError, Severity::kWarning, Severity::kReport}) {
    for (const PrinterReason* entry = PrinterReasonsBegin(); entry != PrinterReasonsEnd(); ++entry) {
      if (entry->severity == severity && (reasons & entry->reason) != 0) visit(*entry);
    }
  }
}

}  // namespace pelcor::app
