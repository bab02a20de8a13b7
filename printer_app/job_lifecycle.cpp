// A job's life on its printer, from the thread PAPPL 1.3 starts for it to
// the start of the next job: one printing job per printer, in the order
// the jobs were sent.
//
// PAPPL 1.3 starts a job by creating a thread that runs _papplJobProcess
// for the first pending job it finds; the job counts as printing only once
// that thread has run. Two looks for pending jobs in between (two jobs
// arriving at an idle printer, say, each making its own look) create two
// threads: for two jobs, which then print through the printer's one device
// at the same time, or for one job twice, which PAPPL then finishes twice.
// Either way the first to finish closes the device under the other, and the
// server crashes. Left to itself, PAPPL also starts the newest pending job
// when a printer becomes free, not the oldest.
//
// This program defines _papplJobProcess itself. PAPPL takes the function's
// address through the dynamic linker, which finds the program's exported
// definition before the library's (the build and the server check that it
// does, see stand_ins.cpp), so every job thread comes here first:
//   - it takes its printer's turn: it waits while another job of the
//     printer is printing;
//   - with the turn, a thread whose job no longer waits to print (a second
//     thread for a job that has printed meanwhile, a job cancelled, held
//     again or deleted with its printer) ends at once without touching the
//     job, and starts the printer's queue again if that job was the one
//     whose turn it was;
//   - while the server stops, it starts no job, and cancels it (the journal
//     keeps it for the next start);
//   - as the job starts, the printer holds every job that arrives from then
//     on (PAPPL's hold-new-jobs), and of the jobs already waiting the
//     oldest becomes the only pending one, so the look PAPPL makes as this
//     job ends starts that one, and nothing else;
//   - the job prints through PAPPL's own function;
//   - as it ends, the oldest waiting job goes next (released when it waits
//     held), or, with none waiting, new jobs are taken directly again; the
//     journal hears that the job ended.
// Jobs whose user asked for a hold until a time are left alone. Every job
// comes through here (raster documents are spooled like any other, see
// document_intake.cpp), so no print callback has a part in the order.
#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "app.h"
#include "job_journal.h"

namespace pelcor::app {

namespace {

// A printer, by the numbers PAPPL never gives twice: after a wait (or a
// job's end) the printer may have been deleted, and its address reused.
using PrinterKey = std::pair<pappl_system_t*, int>;

PrinterKey KeyOf(pappl_printer_t* printer) { return {papplPrinterGetSystem(printer), papplPrinterGetID(printer)}; }

// ---- The printer's turn ----

// A printer's job threads: how many wait or print, and whether one prints.
struct PrinterThreads {
  int count = 0;
  bool printing = false;
};

struct Turns {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<PrinterKey, PrinterThreads> printers;
};

Turns& PrinterTurns() {
  static Turns turns;
  return turns;
}

// Holds the printer's turn for as long as it lives.
class PrinterTurn {
 public:
  explicit PrinterTurn(PrinterKey printer) : printer_(printer) {
    Turns& turns = PrinterTurns();
    std::unique_lock<std::mutex> lock(turns.mutex);
    PrinterThreads& threads = turns.printers[printer_];  // stays put while counted
    ++threads.count;
    turns.changed.wait(lock, [&] { return !threads.printing; });
    threads.printing = true;
  }
  ~PrinterTurn() {
    Turns& turns = PrinterTurns();
    {
      std::lock_guard<std::mutex> lock(turns.mutex);
      PrinterThreads& threads = turns.printers[printer_];
      threads.printing = false;
      if (--threads.count == 0) turns.printers.erase(printer_);
    }
    turns.changed.notify_all();
  }
  PrinterTurn(const PrinterTurn&) = delete;
  PrinterTurn& operator=(const PrinterTurn&) = delete;

 private:
  PrinterKey printer_;
};

// ---- The order of the printer's queue ----

// The printers this program made hold new jobs (an administrator's own
// hold-new-jobs is left as it is).
std::mutex g_holdingMutex;
std::set<PrinterKey> g_holdingNewJobs;

// Held by the printer for its turn (not by its user), document received.
bool WaitsForItsTurn(pappl_job_t* job) {
  return papplJobGetState(job) == IPP_JSTATE_HELD && papplJobGetFilename(job) != nullptr &&
         (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) == 0;
}

bool Pending(pappl_job_t* job) { return papplJobGetState(job) == IPP_JSTATE_PENDING; }

struct Queue {
  std::vector<pappl_job_t*> waiting;  // pending or waiting for its turn, oldest first
  bool printing = false;
};

// The printer's queue, leaving out `except` (the job starting).
Queue ReadQueue(pappl_printer_t* printer, pappl_job_t* except = nullptr) {
  struct Reading {
    Queue queue;
    pappl_job_t* except;
  } reading{{}, except};
  papplPrinterIterateActiveJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        auto* r = static_cast<Reading*>(data);
        if (job == r->except) return;
        const ipp_jstate_t state = papplJobGetState(job);
        if (state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) r->queue.printing = true;
        if (state == IPP_JSTATE_PENDING || WaitsForItsTurn(job)) r->queue.waiting.push_back(job);
      },
      &reading, 1, 0);
  std::sort(reading.queue.waiting.begin(), reading.queue.waiting.end(),
            [](pappl_job_t* a, pappl_job_t* b) { return papplJobGetID(a) < papplJobGetID(b); });
  return reading.queue;
}

void HoldNewJobs(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_holdingMutex);
    if (!g_holdingNewJobs.insert(KeyOf(printer)).second) return;
  }
  papplPrinterHoldNewJobs(printer);
}

void TakeNewJobsDirectly(pappl_printer_t* printer) {
  {
    std::lock_guard<std::mutex> lock(g_holdingMutex);
    if (g_holdingNewJobs.erase(KeyOf(printer)) == 0) return;
  }
  papplPrinterReleaseHeldNewJobs(printer, nullptr);
}

bool HoldsNewJobs(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_holdingMutex);
  return g_holdingNewJobs.count(KeyOf(printer)) != 0;
}

// The oldest waiting job becomes the only pending one; true when a pending
// job other than the oldest was held for it.
bool MakeOldestTheNext(const std::vector<pappl_job_t*>& waiting) {
  bool heldOthers = false;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    pappl_job_t* job = waiting[i];
    const bool pending = Pending(job);
    if (i == 0 && !pending) papplJobRelease(job, nullptr);
    if (i > 0 && pending) {
      papplJobHold(job, nullptr, nullptr, 0);
      heldOthers = true;
    }
  }
  return heldOthers;
}

// As a job starts: the jobs that arrive from now on wait held, and the
// oldest of those already waiting is the one PAPPL's look at this job's end
// starts.
void LineUpBehind(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  HoldNewJobs(printer);
  const Queue queue = ReadQueue(printer, job);
  if (!queue.waiting.empty()) MakeOldestTheNext(queue.waiting);
}

// As a job has ended (PAPPL has finished it and made its look): the oldest
// waiting job goes next. (The ended job itself is not touched: the history's
// cleaning may free it at any time now.)
void StartNextAfter(int endedJobId, pappl_printer_t* printer) {
  const Queue queue = ReadQueue(printer);
  if (queue.waiting.empty()) {
    TakeNewJobsDirectly(printer);
    return;
  }
  pappl_job_t* next = queue.waiting.front();
  papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "After job %d, job %d goes next, %u more wait.", endedJobId,
                  papplJobGetID(next), static_cast<unsigned>(queue.waiting.size() - 1));
  // Another job made pending while this one printed (released by its user,
  // say) may have been the one PAPPL's look started: the oldest is held and
  // released again for a look of its own. (A thread started for a job that
  // no longer waits to print ends at once.)
  if (MakeOldestTheNext(queue.waiting) && Pending(next)) {
    papplJobHold(next, nullptr, nullptr, 0);
    papplJobRelease(next, nullptr);
  }
}

// ---- The job's thread ----

template <typename Function>
Function PapplOwn(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Who a job is, by the numbers PAPPL never gives twice: after a wait the
// job (or its whole printer) may have been deleted, and its address with it.
struct JobIdentity {
  pappl_system_t* system;
  int printerId;
  int jobId;
};

JobIdentity IdentityOf(pappl_job_t* job) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  return {papplPrinterGetSystem(printer), papplPrinterGetID(printer), papplJobGetID(job)};
}

pappl_printer_t* FindPrinterAgain(const JobIdentity& who) {
  return papplSystemFindPrinter(who.system, nullptr, who.printerId, nullptr);
}

// The job, if it and its printer still exist; null otherwise.
pappl_job_t* FindAgain(const JobIdentity& who) {
  pappl_printer_t* printer = FindPrinterAgain(who);
  return printer != nullptr ? papplPrinterFindJob(printer, who.jobId) : nullptr;
}

// A job's thread has something to print: the job still waits for it, with
// its document received.
bool StillToPrint(pappl_job_t* job) {
  return job != nullptr && Pending(job) && papplJobGetFilename(job) != nullptr;
}

using JobProcess = void* (*)(pappl_job_t*);

// The job's whole life on its printer, with the printer's turn held.
void* LiveThroughTurn(pappl_job_t* job, const JobIdentity& who) {
  static const auto papplOwn = PapplOwn<JobProcess>("_papplJobProcess");
  const PrinterTurn turn({who.system, who.printerId});
  pappl_job_t* const now = FindAgain(who);
  if (papplOwn == nullptr || now != job || !StillToPrint(job)) {
    // The job whose turn it was may have been cancelled before it started.
    if (pappl_printer_t* printer = FindPrinterAgain(who)) StartQueueOfIdlePrinter(printer);
    return nullptr;
  }
  // A stopping server starts no job: the journal keeps it for the next start.
  if (ServerStopping()) {
    papplJobCancel(job);
    return nullptr;
  }
  LineUpBehind(job);
  void* result = papplOwn(job);
  // The job is finished now, and its printer may have been deleted with it.
  if (pappl_printer_t* printer = FindPrinterAgain(who)) StartNextAfter(who.jobId, printer);
  NoteJobEnded(who.system, who.printerId, who.jobId);
  return result;
}

}  // namespace

void HoldNewJobsOf(pappl_printer_t* printer) { HoldNewJobs(printer); }

void StartQueueOfIdlePrinter(pappl_printer_t* printer) {
  if (!HoldsNewJobs(printer)) return;
  // A job started before the main loop runs is aborted (jobs queued again
  // from the journal wait held until then).
  if (!papplSystemIsRunning(papplPrinterGetSystem(printer))) return;
  // Nothing prints and nothing is pending, yet jobs wait for their turn:
  // start the queue again, oldest first (releasing all held jobs at once
  // would start the newest).
  const Queue queue = ReadQueue(printer);
  if (queue.printing) return;
  if (std::any_of(queue.waiting.begin(), queue.waiting.end(), Pending)) return;
  if (queue.waiting.empty()) {
    TakeNewJobsDirectly(printer);
    return;
  }
  MakeOldestTheNext(queue.waiting);
}

}  // namespace pelcor::app

#ifdef PELCOR_APP_PAPPL_1_3_STAND_INS
extern "C" {

// The name and arguments are those of PAPPL 1.3's own function.
__attribute__((visibility("default"))) void* _papplJobProcess(pappl_job_t* job) {
  using namespace pelcor::app;
  return LiveThroughTurn(job, IdentityOf(job));
}

}  // extern "C"
#endif
