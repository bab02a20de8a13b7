// The status poll between jobs (what it reads: printer_status.cpp), on
// threads of this program's.
//
// PAPPL 1.3 runs timer callbacks on its main loop, the one thread that
// accepts every connection, and with the system's lock held: a poll there
// that asks a printer which takes the connection and answers nothing waits
// out the answer's time-out (a second per request, seconds more to connect)
// while no request of any printer is even accepted. So the main loop is
// not used at all: a round thread wakes every interval, does only what
// takes no device (restarting a queue a failed job left holding, showing
// the live state of watched links, closing links no printer uses), and
// hands each printer that must be asked to a thread of its own for that
// one poll. A printer whose poll has not ended by the next round is not
// asked again meanwhile; the others are asked as usual.
//
// A printer handed to a poll's thread is not freed under it: deleting a
// printer (papplPrinterDelete, printer_removal.cpp) first waits for its
// poll to end and keeps new ones from starting.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "app.h"
#include "device_listing.h"
#include "live_state.h"
#include "shared_links.h"
#include "status_poller.h"

namespace pelcor::app {

namespace {

struct Asking {
  std::thread thread;
  bool busy = false;
};

struct Poller {
  std::mutex mutex;
  std::condition_variable wake;    // stop, or the next round is due
  std::condition_variable asked;   // a printer's poll ended
  bool stop = false;
  pappl_system_t* system = nullptr;
  std::chrono::seconds interval{5};
  std::thread round;
  std::map<pappl_printer_t*, Asking> asking;
  std::set<pappl_printer_t*> deleting;
};

Poller& ThePoller() {
  static Poller poller;
  return poller;
}

void EndAsking(pappl_printer_t* printer) {
  Poller& poller = ThePoller();
  {
    std::lock_guard<std::mutex> lock(poller.mutex);
    // Gone from the map only when the polling stops, which joins this thread.
    if (const auto found = poller.asking.find(printer); found != poller.asking.end()) found->second.busy = false;
  }
  poller.asked.notify_all();
}

// Starts the printer's poll unless one is still running or the printer is
// being deleted.
void StartAsking(pappl_printer_t* printer) {
  Poller& poller = ThePoller();
  std::lock_guard<std::mutex> lock(poller.mutex);
  if (poller.stop || poller.deleting.count(printer) != 0) return;
  Asking& asking = poller.asking[printer];
  if (asking.busy) return;
  // Ended: it only has its last step (leaving) to take.
  if (asking.thread.joinable()) asking.thread.join();
  asking.busy = true;
  try {
    asking.thread = std::thread([printer] {
      UpdatePrinterStatus(printer);
      EndAsking(printer);
    });
  } catch (const std::system_error&) {
    asking.busy = false;  // no thread now: the next round tries again
  }
}

struct RoundFindings {
  std::set<std::string> addresses;
};

void LookAtPrinter(pappl_printer_t* printer, void* context) {
  StartQueueOfIdlePrinter(printer);
  const char* uri = papplPrinterGetDeviceURI(printer);
  if (uri != nullptr) static_cast<RoundFindings*>(context)->addresses.insert(AddressForDeviceUri(uri));
  if (PrinterStatusNeedsAsking(printer)) StartAsking(printer);
}

// The first round at once (the printers loaded from the state file are
// reached as the server starts), then one every interval.
void RunRounds() {
  Poller& poller = ThePoller();
  std::unique_lock<std::mutex> lock(poller.mutex);
  while (!poller.stop) {
    lock.unlock();
    RoundFindings findings;
    papplSystemIteratePrinters(poller.system, LookAtPrinter, &findings);
    // A printer deleted, or moved to another address, leaves its link behind.
    CloseLinksNotIn(findings.addresses);
    lock.lock();
    poller.wake.wait_for(lock, poller.interval, [&] { return poller.stop; });
  }
}

}  // namespace

void StartStatusPolling(pappl_system_t* system, int intervalSeconds) {
  Poller& poller = ThePoller();
  if (poller.round.joinable()) return;
  poller.system = system;
  poller.interval = std::chrono::seconds(intervalSeconds);
  poller.round = std::thread(RunRounds);
}

void StopStatusPolling() {
  Poller& poller = ThePoller();
  if (!poller.round.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(poller.mutex);
    poller.stop = true;
  }
  poller.wake.notify_all();
  poller.round.join();
  // Each poll ends within its device's time-outs.
  std::map<pappl_printer_t*, Asking> asking;
  {
    std::lock_guard<std::mutex> lock(poller.mutex);
    asking.swap(poller.asking);
  }
  for (auto& [printer, one] : asking) {
    if (one.thread.joinable()) one.thread.join();
  }
}

void StopPollingPrinter(pappl_printer_t* printer) {
  Poller& poller = ThePoller();
  std::thread ended;
  {
    std::unique_lock<std::mutex> lock(poller.mutex);
    poller.deleting.insert(printer);
    poller.asked.wait(lock, [&] {
      const auto found = poller.asking.find(printer);
      return found == poller.asking.end() || !found->second.busy;
    });
    if (const auto found = poller.asking.find(printer); found != poller.asking.end()) {
      ended = std::move(found->second.thread);
      poller.asking.erase(found);
    }
  }
  if (ended.joinable()) ended.join();
}

void PrinterGone(pappl_printer_t* printer) {
  Poller& poller = ThePoller();
  std::lock_guard<std::mutex> lock(poller.mutex);
  // A later printer may be given the same address.
  poller.deleting.erase(printer);
}

}  // namespace pelcor::app
