// PAPPL 1.3 saves the whole state on its main loop after every change, and
// the end of a job is a change. The state holds every printer's job
// history (a hundred ended jobs a printer): with sixteen busy printers the
// main loop wrote 1,600 jobs for every job that ended, some 250 ms a save,
// and did little else (the system's lock held meanwhile, each ending
// request's thread waited for it): a printer printed a job in 4 s.
//
// So PAPPL's save callback saves at once only when the last save is long
// enough ago (ten times as long as it took, and at least a second), and
// otherwise leaves the change for a timer on the main loop that saves it as
// soon as that is so. The timer also keeps the main loop turning every
// second: it sleeps until its next timer or connection, up to 30 s, and
// only between sleeps does it pass changes to the callback. The change
// still waiting as the server stops is saved before the system goes
// (papplSystemDelete, live_state.cpp).
#include "state_saving.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace pelcor::app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kShortestGap = std::chrono::seconds(1);
constexpr int kGapPerSaveTime = 10;
constexpr int kTimerSeconds = 1;

struct Saving {
  std::mutex mutex;
  std::string path;
  bool pending = false;
  Clock::time_point nextAllowed{};
};

Saving& TheSaving() {
  static Saving saving;
  return saving;
}

// With the mutex held.
void SaveNow(pappl_system_t* system, Saving& saving) {
  const auto start = Clock::now();
  papplSystemSaveState(system, saving.path.c_str());
  const auto took = Clock::now() - start;
  saving.pending = false;
  saving.nextAllowed = Clock::now() + std::max<Clock::duration>(kShortestGap, took * kGapPerSaveTime);
}

bool OnChange(pappl_system_t* system, void*) {
  Saving& saving = TheSaving();
  const std::lock_guard<std::mutex> lock(saving.mutex);
  if (Clock::now() >= saving.nextAllowed) {
    SaveNow(system, saving);
  } else {
    saving.pending = true;
  }
  return true;
}

bool SaveWhenDue(pappl_system_t* system, void*) {
  Saving& saving = TheSaving();
  const std::lock_guard<std::mutex> lock(saving.mutex);
  if (saving.pending && Clock::now() >= saving.nextAllowed) SaveNow(system, saving);
  return true;
}

}  // namespace

void SaveStateCoalesced(pappl_system_t* system, const std::string& path) {
  Saving& saving = TheSaving();
  {
    const std::lock_guard<std::mutex> lock(saving.mutex);
    saving.path = path;
  }
  papplSystemSetSaveCallback(system, OnChange, nullptr);
  papplSystemAddTimerCallback(system, 0, kTimerSeconds, SaveWhenDue, nullptr);
}

void SavePendingState(pappl_system_t* system) {
  Saving& saving = TheSaving();
  const std::lock_guard<std::mutex> lock(saving.mutex);
  if (saving.pending && !saving.path.empty()) SaveNow(system, saving);
}

}  // namespace pelcor::app
