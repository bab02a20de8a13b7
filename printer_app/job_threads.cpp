// One printing job at a time on each printer, whatever PAPPL 1.3 starts.
//
// PAPPL 1.3 starts a job by creating a thread that runs _papplJobProcess
// for the first pending job it finds; the job counts as printing only once
// that thread has run. Two looks for pending jobs in between (two jobs
// arriving at an idle printer, say, each making its own look) create two
// threads: for two jobs, which then print through the printer's one device
// at the same time, or for one job twice, which PAPPL then finishes twice.
// Either way the first to finish closes the device under the other, and the
// server crashes.
//
// This program defines _papplJobProcess itself. PAPPL takes the function's
// address through the dynamic linker, which finds the program's exported
// definition before the library's, so every such thread comes here first
// and takes its printer's turn:
//   - it waits while another job of the printer is printing;
//   - with the turn, it prints its job through PAPPL's own function if the
//     job is still waiting to print, and otherwise (a second thread for a job
//     that has printed meanwhile, a job cancelled, held again or deleted
//     with its printer) ends at once without touching anything;
//   - while the server stops, it starts no job, and cancels it (the journal
//     keeps it for the next start);
//   - once PAPPL is done with the job, the journal hears of it.
// (Raster documents are spooled like any other, see document_intake.cpp,
// so every job comes through here.) The name and arguments are those of
// PAPPL 1.3's own function.
#include <dlfcn.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "app.h"
#include "job_journal.h"

namespace pelcor::app {

namespace {

using JobProcess = void* (*)(pappl_job_t*);

// A printer's job threads: how many wait or print, and whether one prints.
struct PrinterThreads {
  int count = 0;
  bool printing = false;
};

struct Turns {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<pappl_printer_t*, PrinterThreads> printers;
};

Turns& PrinterTurns() {
  static Turns turns;
  return turns;
}

// Holds the printer's turn for as long as it lives.
class PrinterTurn {
 public:
  explicit PrinterTurn(pappl_printer_t* printer) : printer_(printer) {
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
      // A deleted printer's address may come back for a new one: forget
      // printers nobody waits for.
      if (--threads.count == 0) turns.printers.erase(printer_);
    }
    turns.changed.notify_all();
  }
  PrinterTurn(const PrinterTurn&) = delete;
  PrinterTurn& operator=(const PrinterTurn&) = delete;

 private:
  pappl_printer_t* printer_;
};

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

// The job, if it and its printer still exist; null otherwise.
pappl_job_t* FindAgain(const JobIdentity& who) {
  pappl_printer_t* printer = papplSystemFindPrinter(who.system, nullptr, who.printerId, nullptr);
  return printer != nullptr ? papplPrinterFindJob(printer, who.jobId) : nullptr;
}

// A job's thread has something to print: the job still waits for it, with
// its document received.
bool StillToPrint(pappl_job_t* job) {
  return job != nullptr && papplJobGetState(job) == IPP_JSTATE_PENDING && papplJobGetFilename(job) != nullptr;
}

}  // namespace

}  // namespace pelcor::app

#ifdef PELCOR_APP_PAPPL_1_3_STAND_INS
extern "C" {

__attribute__((visibility("default"))) void* _papplJobProcess(pappl_job_t* job) {
  using namespace pelcor::app;
  static const auto papplOwn = PapplOwn<JobProcess>("_papplJobProcess");
  const JobIdentity who = IdentityOf(job);
  const PrinterTurn turn(papplJobGetPrinter(job));
  pappl_job_t* const now = FindAgain(who);
  if (papplOwn == nullptr || now != job || !StillToPrint(job)) return nullptr;
  // A stopping server starts no job: the journal keeps it for the next start.
  if (ServerStopping()) {
    papplJobCancel(job);
    return nullptr;
  }
  void* result = papplOwn(job);
  NoteJobEnded(who.system, who.printerId, who.jobId);
  return result;
}

}  // extern "C"
#endif
