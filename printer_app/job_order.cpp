// Starting a printer's jobs in the order they were sent. PAPPL 1.3 left to
// itself starts the newest pending job when a printer becomes free, not the
// oldest. (That two jobs never print at once on one printer is kept by
// job_threads.cpp.) A job is started by a look for pending jobs, which PAPPL
// makes as a job ends, as a job arrives and as a held job is released, and
// a look finds nothing to start while a job is printing, so the order is
// decided by the printing job itself:
//   - as it starts, the printer holds every job that arrives from then on
//     (PAPPL's hold-new-jobs), so arrivals make no look of their own;
//   - as it ends, the oldest waiting job is made the only pending one, and
//     PAPPL's own look after the end starts it; with none waiting, new jobs
//     are taken directly again.
// Jobs whose user asked for a hold until a time are left alone.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "app.h"

namespace pelcor::app {

namespace {

std::mutex g_mutex;
std::set<pappl_printer_t*> g_holdingNewJobs;

// Held by the printer for its turn (not by its user), document received.
bool WaitsForItsTurn(pappl_job_t* job) {
  return papplJobGetState(job) == IPP_JSTATE_HELD && papplJobGetFilename(job) != nullptr &&
         (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) == 0;
}

struct Queue {
  std::vector<pappl_job_t*> waiting;  // pending or waiting for its turn
  bool printing = false;
};

Queue ReadQueue(pappl_printer_t* printer) {
  Queue queue;
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        auto* q = static_cast<Queue*>(data);
        const ipp_jstate_t state = papplJobGetState(job);
        if (state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) q->printing = true;
        if (state == IPP_JSTATE_PENDING || WaitsForItsTurn(job)) q->waiting.push_back(job);
      },
      &queue, 1, 0);
  std::sort(queue.waiting.begin(), queue.waiting.end(),
            [](pappl_job_t* a, pappl_job_t* b) { return papplJobGetID(a) < papplJobGetID(b); });
  return queue;
}

void HoldNewJobs(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_holdingNewJobs.insert(printer).second) return;
  }
  papplPrinterHoldNewJobs(printer);
}

void TakeNewJobsDirectly(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_holdingNewJobs.erase(printer) == 0) return;
  }
  papplPrinterReleaseHeldNewJobs(printer, nullptr);
}

// The oldest waiting job becomes the only pending one.
void MakeOldestTheNext(const std::vector<pappl_job_t*>& waiting) {
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    pappl_job_t* job = waiting[i];
    const bool pending = papplJobGetState(job) == IPP_JSTATE_PENDING;
    if (i == 0 && !pending) papplJobRelease(job, nullptr);
    if (i > 0 && pending) papplJobHold(job, nullptr, nullptr, 0);
  }
}

}  // namespace

void OnJobStarting(pappl_job_t* job) { HoldNewJobs(papplJobGetPrinter(job)); }

void HoldNewJobsOf(pappl_printer_t* printer) { HoldNewJobs(printer); }

void OnJobEnding(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const Queue queue = ReadQueue(printer);
  if (queue.waiting.empty()) {
    TakeNewJobsDirectly(printer);
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Job %d goes next, %u more wait.", papplJobGetID(queue.waiting.front()),
              static_cast<unsigned>(queue.waiting.size() - 1));
  MakeOldestTheNext(queue.waiting);
}

void StartQueueOfIdlePrinter(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_holdingNewJobs.count(printer) == 0) return;
  }
  // A job started before the main loop runs is aborted (jobs queued again
  // from the journal wait held until then).
  if (!papplSystemIsRunning(papplPrinterGetSystem(printer))) return;
  // A job that ended without reaching its end (its document could not be
  // read, say) left the printer holding: start the queue again, oldest
  // first (releasing all held jobs at once would start the newest).
  const Queue queue = ReadQueue(printer);
  if (queue.printing) return;
  const bool somethingPending = std::any_of(queue.waiting.begin(), queue.waiting.end(),
                                            [](pappl_job_t* j) { return papplJobGetState(j) == IPP_JSTATE_PENDING; });
  if (somethingPending) return;
  if (queue.waiting.empty()) {
    TakeNewJobsDirectly(printer);
    return;
  }
  MakeOldestTheNext(queue.waiting);
}

}  // namespace pelcor::app
