// The printers' live state: each change a watched link reports
// (shared_links.h) is shown in the reasons and paper supply of every
// printer on that address, at once, without waiting for the status poll.
//
// The watch's callback runs on the library's thread and must never wait for
// PAPPL (see shared_links.h); it only names the address that changed. A
// thread of this program's takes the names and sets the printers'
// reasons, which takes PAPPL's locks. The thread ends, and every link is
// closed, before PAPPL deletes the system: this program defines
// papplSystemDelete itself (as printer_removal.cpp does papplPrinterDelete)
// and does so, after stopping the status poll's threads
// (status_poller.cpp), and saves a change of the state still waiting
// (state_saving.cpp) before passing the system on to PAPPL's own function.
#include <dlfcn.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app.h"
#include "device_listing.h"
#include "live_state.h"
#include "printer_state_map.h"
#include "raw_ports.h"
#include "shared_links.h"
#include "state_saving.h"
#include "status_poller.h"

namespace pelcor::app {

namespace {

struct Updater {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> addresses;  // changed since the thread last looked
  bool stop = false;
  pappl_system_t* system = nullptr;
  std::thread thread;
};

Updater& TheUpdater() {
  static Updater updater;
  return updater;
}

void NameChangedAddress(const std::string& address) {
  Updater& updater = TheUpdater();
  {
    std::lock_guard<std::mutex> lock(updater.mutex);
    updater.addresses.insert(address);
  }
  updater.changed.notify_one();
}

struct ShownState {
  const std::string* address;
  pappl_preason_t reasons;
  int paperLevel;  // -1: unknown (the link is down)
};

void ShowOnPrinter(pappl_printer_t* printer, void* context) {
  const auto& shown = *static_cast<const ShownState*>(context);
  const char* uri = papplPrinterGetDeviceURI(printer);
  if (uri == nullptr || AddressForDeviceUri(uri) != *shown.address) return;
  papplPrinterSetReasons(printer, shown.reasons, kStatusReasons & ~shown.reasons);
  pappl_supply_t paper{};
  paper.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::strncpy(paper.description, "Paper roll", sizeof paper.description - 1);
  paper.is_consumed = true;
  paper.level = shown.paperLevel;
  paper.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(printer, 1, &paper);
}

void ShowLiveState(pappl_system_t* system, const std::string& address) {
  const std::optional<ZqStateChange> change = LiveStateOf(address);
  if (!change) return;
  const ShownState shown{&address, LiveReasons(*change), change->linkUp ? PaperLevel(change->state) : -1};
  papplSystemIteratePrinters(system, ShowOnPrinter, const_cast<ShownState*>(&shown));
}

void RunUpdater() {
  Updater& updater = TheUpdater();
  std::unique_lock<std::mutex> lock(updater.mutex);
  for (;;) {
    updater.changed.wait(lock, [&] { return updater.stop || !updater.addresses.empty(); });
    if (updater.stop) return;
    std::set<std::string> addresses;
    addresses.swap(updater.addresses);
    lock.unlock();
    for (const std::string& address : addresses) ShowLiveState(updater.system, address);
    lock.lock();
  }
}

}  // namespace

pappl_preason_t LiveReasons(const ZqStateChange& change) {
  if (!change.linkUp) return PAPPL_PREASON_OFFLINE;
  return ReasonsFromState(change.state);
}

bool ShowLiveStateOf(pappl_printer_t* printer) {
  const char* uri = papplPrinterGetDeviceURI(printer);
  if (uri == nullptr) return false;
  const std::optional<ZqStateChange> change = LiveStateOf(AddressForDeviceUri(uri));
  // A link that is down is connected again by the next call on it: the
  // status poll makes one (printer_status.cpp).
  if (!change || !change->linkUp) return false;
  const std::string address = AddressForDeviceUri(uri);
  ShownState shown{&address, LiveReasons(*change), PaperLevel(change->state)};
  ShowOnPrinter(printer, &shown);
  return true;
}

void StartLiveState(pappl_system_t* system) {
  Updater& updater = TheUpdater();
  updater.system = system;
  SetLiveStateHandler(NameChangedAddress);
  updater.thread = std::thread(RunUpdater);
}

void StopLiveState() {
  Updater& updater = TheUpdater();
  if (!updater.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(updater.mutex);
    updater.stop = true;
  }
  updater.changed.notify_one();
  updater.thread.join();
  CloseAllLinks();
  SetLiveStateHandler(nullptr);
}

}  // namespace pelcor::app

extern "C" __attribute__((visibility("default"))) void papplSystemDelete(pappl_system_t* system) {
  using SystemDelete = void (*)(pappl_system_t*);
  static const auto papplOwn = reinterpret_cast<SystemDelete>(dlsym(RTLD_NEXT, "papplSystemDelete"));
  // The terminals' threads queue jobs on the system's printers: they end first.
  pelcor::app::StopRawPorts();
  // Then the polls: they may be reading through the links.
  pelcor::app::StopStatusPolling();
  pelcor::app::StopLiveState();
  pelcor::app::SavePendingState(system);
  if (papplOwn != nullptr) papplOwn(system);
}
