// A terminal on a printer's raw port. Its bytes go through pelcor's request
// scanner: the real-time requests (DLE EOT n, GS r n) are answered at once
// from the printer's live state, everything else goes into the job's
// spool file. A job ends when the terminal closes the connection, or when
// it has sent no job byte for the idle time (requests do not count: a
// terminal that polls the status while its receipt prints still ends its
// job). The job is queued as soon as its file is written whole, and its
// file is on disk (fdatasync) before the connection is closed on our side:
// a terminal that waits for that close knows its job is kept.
//
// Answers while the printer cannot be reached (its link is down, or not
// watched yet): DLE EOT as from a printer that is offline for no reason it
// names (n 1: offline bit; 2 to 4: no flag), and GS r as paper present. A
// printer known not to answer GS r (its link found out on a job) gets no
// answer from us either, as the terminal would get none from it.
#include "raw_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app.h"
#include "escpos_bytes.h"
#include "job_journal.h"
#include "pelcor.h"
#include "shared_links.h"

namespace pelcor::app {

namespace {

using Clock = std::chrono::steady_clock;

// A raw job's spool file is named raw-PID-N-XXXXXX while it is received.
constexpr const char* kRawJobFilePrefix = "raw-";

// The job being received: its spool file, opened at its first byte.
class JobFile {
 public:
  ~JobFile() { Discard(); }
  bool Empty() const { return fd_ < 0; }
  std::uint64_t Size() const { return size_; }

  bool Append(const std::uint8_t* bytes, std::size_t size) {
    if (fd_ < 0 && !Open()) return false;
    while (size > 0) {
      const ssize_t wrote = write(fd_, bytes, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
      size_ += static_cast<std::uint64_t>(wrote);
    }
    return true;
  }
  // The whole job, handed over: its file's name, and its descriptor for
  // the taker to sync and close. The job file is empty again.
  struct Whole {
    std::string path;
    int fd;
  };
  Whole Take() {
    Whole whole{std::move(path_), fd_};
    path_.clear();
    fd_ = -1;
    size_ = 0;
    return whole;
  }
  void Discard() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
    fd_ = -1;
    size_ = 0;
  }

 private:
  bool Open() {
    static std::atomic<unsigned> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, "/%s%d-%u-XXXXXX", kRawJobFilePrefix, static_cast<int>(getpid()),
                  counter.fetch_add(1));
    std::string path = SpoolFolder() + name;
    fd_ = mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = path;
    return true;
  }
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

class Terminal {
 public:
  Terminal(int fd, const TerminalPeer& peer) : fd_(fd), peer_(peer), scanner_(ZqNewRequestScanner()) {}
  ~Terminal() { ZqFreeRequestScanner(scanner_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Serve() {
    if (scanner_ == nullptr) return;
    std::uint8_t buffer[16384];
    for (;;) {
      pollfd watched{fd_, POLLIN, 0};
      const int ready = poll(&watched, 1, job_.Empty() ? -1 : MillisecondsLeft());
      if (ready < 0 && errno == EINTR) continue;
      if (Closing()) return;
      if (ready == 0) {  // quiet for the idle time: the job is whole
        EndJob("the terminal went quiet");
        continue;
      }
      const ssize_t got = ready < 0 ? -1 : recv(fd_, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {  // closed (or reset: what came is what it sent)
        if (!Closing()) EndJob("the terminal closed the connection");
        return;
      }
      ZqScanRequests(scanner_, buffer, static_cast<int32_t>(got), &Terminal::OnScanned, this);
      if (failed_) return;
    }
  }

 private:
  static void OnScanned(void* context, int32_t kind, const uint8_t* bytes, int32_t length) {
    auto* self = static_cast<Terminal*>(context);
    if (kind == ZQ_SCAN_REQUEST) {
      self->Answer(bytes);
    } else {
      self->Keep(bytes, static_cast<std::size_t>(length));
    }
  }

  bool Closing() const { return peer_.closing && peer_.closing->load(); }

  int MillisecondsLeft() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByte_ - Clock::now()).count() +
                      peer_.idleMs;
    return left > 0 ? static_cast<int>(left) : 0;
  }

  void Keep(const std::uint8_t* bytes, std::size_t size) {
    if (failed_) return;
    lastByte_ = Clock::now();
    const std::uint64_t limit = CurrentDocumentLimits().maxJobBytes;
    if (job_.Size() + size > limit) {
      Log(PAPPL_LOGLEVEL_ERROR, "Raw job from %s on port of %s is larger than max-job-size (%llu bytes): "
          "connection closed, job dropped.", static_cast<unsigned long long>(limit));
      Fail();
      return;
    }
    if (!job_.Append(bytes, size)) {
      Log(PAPPL_LOGLEVEL_ERROR, "Raw job from %s for %s cannot be spooled (%s): connection closed.",
          std::strerror(errno));
      Fail();
    }
  }

  void Fail() {
    failed_ = true;
    job_.Discard();
  }

  // From the live state, at once; never from the printer's other traffic.
  void Answer(const std::uint8_t* request) {
    const std::uint8_t n = request[2];
    const std::optional<ZqStateChange> live = LiveStateOf(peer_.deviceAddress);
    ZqPrinterState state{};  // offline, nothing received
    if (live && live->linkUp) state = live->state;
    std::uint8_t reply = 0;
    if (request[0] == escpos::kDle) {  // DLE EOT n; else GS r n
      if (ZqTransmitStatusReply(&state, n, &reply) != 0) return;
    } else {
      if (PaperReplyOf(peer_.deviceAddress) == PaperReply::kSilent) return;
      if (ZqPaperSensorReply(&state, n, &reply) != 0) return;
    }
    // A terminal that does not read its answers is not waited for.
    send(fd_, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  void EndJob(const char* why) {
    ZqEndRequestScan(scanner_, &Terminal::OnScanned, this);
    if (failed_ || job_.Empty()) return;
    const std::uint64_t size = job_.Size();
    const JobFile::Whole whole = job_.Take();
    const std::string jobName = "Raw job from " + peer_.peer;
    // PAPPL 1.3 keeps the format's pointer for the life of the job.
    static const std::string format = kRawFormat;
    // Written whole: the job may print from the page cache at once, while
    // the disk catches up before the connection is closed on our side.
    pappl_job_t* job = QueueSpooledDocument(peer_.printer, "raw-port", format, jobName, whole.path);
    const bool synced = fdatasync(whole.fd) == 0;
    close(whole.fd);
    if (!synced) Log(PAPPL_LOGLEVEL_ERROR, "Raw job from %s for %s could not be synced to disk: %s.", std::strerror(errno));
    if (job == nullptr) {
      Log(PAPPL_LOGLEVEL_ERROR, "Raw job from %s for %s was refused by the printer%s.", "");
      return;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Raw job of %llu bytes from %s (%s).", static_cast<unsigned long long>(size),
                peer_.peer.c_str(), why);
  }

  // Messages naming the terminal and the printer first.
  template <typename... Args>
  void Log(pappl_loglevel_t level, const char* format, Args... args) {
    papplLogPrinter(peer_.printer, level, format, peer_.peer.c_str(), peer_.printerName.c_str(), args...);
  }

  const int fd_;
  const TerminalPeer& peer_;
  ZqRequestScanner* scanner_;
  JobFile job_;
  Clock::time_point lastByte_ = Clock::now();
  bool failed_ = false;
};

}  // namespace

void RemoveUnendedRawJobFiles(pappl_system_t* system) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(SpoolFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kRawJobFilePrefix, 0) != 0 || !entry.is_regular_file(error)) continue;
    if (fs::remove(entry.path(), error)) {
      papplLog(system, PAPPL_LOGLEVEL_INFO, "Removed %s: a raw job the server stopped receiving, never acknowledged.",
               name.c_str());
    }
  }
}

void ServeTerminal(int fd, const TerminalPeer& peer) {
  {
    Terminal terminal(fd, peer);
    terminal.Serve();
  }
  close(fd);
}

}  // namespace pelcor::app
