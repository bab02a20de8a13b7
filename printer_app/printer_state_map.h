#pragma once

// What the printer's real-time status means to the print queue: the
// printer-state-reasons it raises, the paper roll's level, and whether a job
// may go to paper now. Free of any link, so that a table of states tests it.
#include <functional>

#include <pappl/pappl.h>

#include "pelcor.h"

namespace pelcor::app {

// The reasons this program sets and clears from the printer's status; any
// other reason (set by PAPPL itself) is left alone. "offline" stands for a
// printer that can answer status requests and did not: switched off,
// unplugged, or its connection dropped.
inline constexpr pappl_preason_t kStatusReasons = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_LOW |
                                                  PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_OTHER |
                                                  PAPPL_PREASON_OFFLINE;

pappl_preason_t ReasonsFromState(const ZqPrinterState& state);

// Paper level for the supply list: 0 without paper, 10 near the roll's
// end, 100 otherwise (the printer reports no finer level).
int PaperLevel(const ZqPrinterState& state);

// A job must not start while the paper is out or the cover open (the
// printer would drop or smear what it receives), nor while a printer that
// can answer does not (what it receives then is lost, or not received at
// all). Devices that never answer (a capture file, PAPPL's own schemes)
// never report "offline" and so never hold a job for it.
inline constexpr pappl_preason_t kReasonsThatHoldJobs =
    PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_OFFLINE;
bool BlocksPrinting(pappl_preason_t reasons);

// Waits, polling, while the printer's reasons include one of `blocking`.
// poll returns the current reasons; report is told each time they change (so
// the queue shows why the job waits); pause sleeps between polls; stop says
// the job was cancelled. True when printing may go on, false when stopped.
struct BlockedWait {
  std::function<pappl_preason_t()> poll;
  std::function<void(pappl_preason_t)> report;
  std::function<void()> pause;
  std::function<bool()> stop;
  pappl_preason_t blocking = kReasonsThatHoldJobs;
};
bool WaitUntilPrintable(const BlockedWait& wait);

}  // namespace pelcor::app
