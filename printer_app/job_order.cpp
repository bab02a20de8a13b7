// Jobs print in the order they were sent. When a printer becomes free,
// PAPPL 1.3 starts the pending job with the highest id, that is the one
// sent last. So as a job ends, every pending job of its printer but the
// oldest is held for a moment: the oldest is then the only one PAPPL can
// start. As that job begins, the others are released again (the printer is
// busy, so none of them starts), and the next job's end repeats the step.
// Only jobs held here are released here: a job its user holds stays held.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "app.h"

namespace pelcor::app {

namespace {

std::mutex g_mutex;
// Per printer: the ids of the jobs held here for order.
std::map<pappl_printer_t*, std::set<int>> g_heldForOrder;

std::vector<int> PendingJobIds(pappl_printer_t* printer) {
  std::vector<int> ids;
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        if (papplJobGetState(job) == IPP_JSTATE_PENDING) static_cast<std::vector<int>*>(data)->push_back(papplJobGetID(job));
      },
      &ids, 1, 0);
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool HasProcessingJob(pappl_printer_t* printer) {
  bool processing = false;
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        const ipp_jstate_t state = papplJobGetState(job);
        if (state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) *static_cast<bool*>(data) = true;
      },
      &processing, 1, 0);
  return processing;
}

void ReleaseHeld(pappl_printer_t* printer) {
  std::set<int> held;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    held.swap(g_heldForOrder[printer]);
  }
  for (const int id : held) {
    if (pappl_job_t* job = papplPrinterFindJob(printer, id); job != nullptr && papplJobGetState(job) == IPP_JSTATE_HELD) {
      papplJobRelease(job, nullptr);
    }
  }
}

}  // namespace

void OnJobStarting(pappl_job_t* job) { ReleaseHeld(papplJobGetPrinter(job)); }

void OnJobEnding(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const std::vector<int> pending = PendingJobIds(printer);
  if (pending.size() < 2) return;
  std::set<int> held;
  for (std::size_t i = 1; i < pending.size(); ++i) {
    pappl_job_t* later = papplPrinterFindJob(printer, pending[i]);
    if (later != nullptr && papplJobHold(later, nullptr, nullptr, 0)) held.insert(pending[i]);
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Job %d goes next; %u later jobs wait for it.", pending[0],
              static_cast<unsigned>(held.size()));
  std::lock_guard<std::mutex> lock(g_mutex);
  g_heldForOrder[printer].insert(held.begin(), held.end());
}

void ReleaseJobsOfIdlePrinter(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_heldForOrder.find(printer);
    if (found == g_heldForOrder.end() || found->second.empty()) return;
  }
  // The job meant to go next never started (cancelled, say): nothing else
  // would release the others.
  if (HasProcessingJob(printer) || !PendingJobIds(printer).empty()) return;
  ReleaseHeld(printer);
}

}  // namespace pelcor::app
