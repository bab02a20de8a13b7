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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

bool FlushToDisk(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  close(fd);
  return flushed;
}

// PAPPL 1.3 writes the state file in place: a server killed while it saves
// left a file cut short, and lost its printers and their queued jobs at the
// next start. The state is written beside it and renamed over it, once on
// the disk.
void SaveWhole(pappl_system_t* system, const std::string& stateFile) {
  const std::string written = stateFile + ".new";
  if (!papplSystemSaveState(system, written.c_str()) || !FlushToDisk(written, 0) ||
      std::rename(written.c_str(), stateFile.c_str()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot save the state in %s: %s", stateFile.c_str(), std::strerror(errno));
    unlink(written.c_str());
    return;
  }
  FlushToDisk(std::filesystem::path(stateFile).parent_path().string(), O_DIRECTORY);
}

// With the mutex held.
void SaveNow(pappl_system_t* system, Saving& saving) {
  const auto start = Clock::now();
  SaveWhole(system, saving.path);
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
