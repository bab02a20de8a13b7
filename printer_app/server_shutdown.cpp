// A clean shutdown that does not wait for printers. PAPPL 1.3 stops its
// main loop on SIGTERM or SIGINT only once no printer has an active job, or
// after 60 seconds: a job waiting for paper, or jobs held for their turn
// behind it, kept a stopping server for a minute. Its own handler records
// the signal where nothing else can read it (papplSystemIsShutdown says
// only whether the system runs and whether a Shutdown-System request came),
// so this program puts a handler of its own in front of PAPPL's, once the
// main loop has installed its own. From the moment the server is stopping,
// every active job is cancelled: a waiting job stops waiting, a job being
// sent stops between two writes, and no job starts. The journal
// (job_journal.cpp) keeps every job that ends while the server stops, so
// each prints at the next start.
#include <signal.h>

#include <atomic>
#include <vector>

#include "app.h"

namespace pelcor::app {

namespace {

std::atomic<bool> g_signalled{false};
std::atomic<bool> g_running{false};
std::atomic<pappl_system_t*> g_system{nullptr};
struct sigaction g_papplTerm {};
struct sigaction g_papplInt {};

void PassOn(const struct sigaction& action, int signal) {
  if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN &&
      action.sa_handler != nullptr) {
    action.sa_handler(signal);
  }
}

void OnStopSignal(int signal) {
  g_signalled = true;
  PassOn(signal == SIGTERM ? g_papplTerm : g_papplInt, signal);
}

void PutHandlerInFront(int signal, struct sigaction& papplOwn) {
  struct sigaction ours {};
  ours.sa_handler = OnStopSignal;
  sigemptyset(&ours.sa_mask);
  sigaction(signal, nullptr, &papplOwn);
  sigaction(signal, &ours, nullptr);
}

// Collected first: PAPPL calls back with the printer's lock held, and
// cancelling takes it again.
void CancelActiveJobs(pappl_printer_t* printer) {
  std::vector<pappl_job_t*> jobs;
  papplPrinterIterateActiveJobs(
      printer, [](pappl_job_t* job, void* data) { static_cast<std::vector<pappl_job_t*>*>(data)->push_back(job); },
      &jobs, 1, 0);
  for (pappl_job_t* job : jobs) {
    if (papplJobIsCanceled(job)) continue;
    papplJobSetMessage(job, "Stopped with the server; printed when the server starts again.");
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The server is stopping: the job is kept for its next start.");
    papplJobCancel(job);
  }
}

// Runs every second in PAPPL's main loop, which goes on running its timers
// while it waits for jobs to end.
bool WatchShutdown(pappl_system_t* system, void*) {
  if (!g_running.exchange(true)) {
    PutHandlerInFront(SIGTERM, g_papplTerm);
    PutHandlerInFront(SIGINT, g_papplInt);
  }
  if (ServerStopping()) {
    papplSystemIteratePrinters(
        system, [](pappl_printer_t* printer, void*) { CancelActiveJobs(printer); }, nullptr);
  }
  return true;
}

}  // namespace

void WatchForShutdown(pappl_system_t* system) {
  g_system = system;
  // From the first turn of the main loop, right after PAPPL set its handlers.
  papplSystemAddTimerCallback(system, time(nullptr), 1, WatchShutdown, nullptr);
}

bool ServerStopping() {
  // Before the main loop runs, papplSystemIsShutdown says true too.
  return g_signalled || (g_running && papplSystemIsShutdown(g_system));
}

}  // namespace pelcor::app
