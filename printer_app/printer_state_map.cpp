#include "printer_state_map.h"

#include <cstdint>

namespace pelcor::app {

pappl_preason_t ReasonsFromState(const ZqPrinterState& state) {
  const std::int32_t why = ZqPrinterStateReasons(&state);
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
  if ((why & ZQ_NOT_READY_PAPER_OUT) != 0) reasons |= PAPPL_PREASON_MEDIA_EMPTY;
  if ((why & ZQ_WARN_PAPER_NEAR_END) != 0) reasons |= PAPPL_PREASON_MEDIA_LOW;
  if ((why & ZQ_NOT_READY_COVER_OPEN) != 0) reasons |= PAPPL_PREASON_COVER_OPEN;
  // "offline" here means a printer that does not answer (ReadDevice): one
  // that answers and says it is offline or in error, for no reason named
  // above, is "other".
  if ((why & (ZQ_NOT_READY_OFFLINE | ZQ_NOT_READY_ERROR)) != 0) reasons |= PAPPL_PREASON_OTHER;
  return reasons;
}

int PaperLevel(const ZqPrinterState& state) {
  const std::int32_t why = ZqPrinterStateReasons(&state);
  if ((why & ZQ_NOT_READY_PAPER_OUT) != 0) return 0;
  if ((why & ZQ_WARN_PAPER_NEAR_END) != 0) return 10;
  return 100;
}

bool BlocksPrinting(pappl_preason_t reasons) { return (reasons & kReasonsThatHoldJobs) != 0; }

bool WaitUntilPrintable(const BlockedWait& wait) {
  pappl_preason_t last = wait.poll();
  wait.report(last);
  while ((last & wait.blocking) != 0) {
    if (wait.stop()) return false;
    wait.pause();
    const pappl_preason_t now = wait.poll();
    if (now != last) wait.report(now);
    last = now;
  }
  return !wait.stop();
}

}  // namespace pelcor::app
