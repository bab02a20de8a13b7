#include "printer_state_map.h"

namespace pelcor::app {

pappl_preason_t ReasonsFromState(const ZqPrinterState& state) {
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
  const bool paperOut = state.paperEnd || state.paperEndStop;
  if (paperOut) reasons |= PAPPL_PREASON_MEDIA_EMPTY;
  else if (state.paperNearEnd) reasons |= PAPPL_PREASON_MEDIA_LOW;
  if (state.coverOpen) reasons |= PAPPL_PREASON_COVER_OPEN;
  // An offline printer without paper or with its cover open is offline for
  // that reason; offline for none of them, or any error bit, is "other".
  const bool explained = paperOut || state.coverOpen;
  const bool errorBits = state.error || state.cutterError || state.unrecoverableError || state.autoRecoverableError;
  if ((!state.online && !explained) || (errorBits && !explained)) reasons |= PAPPL_PREASON_OTHER;
  return reasons;
}

int PaperLevel(const ZqPrinterState& state) {
  if (state.paperEnd || state.paperEndStop) return 0;
  if (state.paperNearEnd) return 10;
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
