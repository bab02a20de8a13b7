// Receiving a job's document. Every document, raster ones included, is
// written to the spool before it prints, within two limits: the size of one
// job and the size of the whole spool. A document over either is refused
// with client-error-request-entity-too-large as soon as it crosses the
// limit, and nothing of it stays on disk. A document received whole is
// recorded in the journal (job_journal.h), on the disk, before the answer.
//
// PAPPL 1.3 hands the document of a Print-Job or Send-Document request to
// its internal function _papplJobCopyDocumentData, which copies it to the
// spool without any limit, and which prints PWG and Apple raster while it
// arrives instead. That streamed printing ran PAPPL's own dithering, which
// writes a page's whole width into a line sized for the roll (a page wider
// than the paper corrupted the server's memory), and it answered "busy"
// while another job printed through a path that locks the printer and then
// the system, the reverse of a state save's order (the server could hang
// for good). This program defines the function itself, as job_lifecycle.cpp
// does for the job threads: PAPPL calls it through the dynamic linker,
// which finds the program's exported definition first. Spooled raster
// documents print through raster_document.cpp, in their turn like any job.
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "app.h"
#include "job_journal.h"

// PAPPL 1.3's own functions this one uses (exported by libpappl, not in
// its public headers).
extern "C" {
void _papplJobSubmitFile(pappl_job_t* job, const char* filename);
void _papplJobCopyAttributesNoLock(pappl_job_t* job, pappl_client_t* client, cups_array_t* requested);
void _papplClientFlushDocumentData(pappl_client_t* client);
void _papplJobSetState(pappl_job_t* job, ipp_jstate_t state);
}

namespace pelcor::app {

namespace {

struct Intake {
  std::mutex mutex;
  std::string spoolFolder;
  DocumentLimits limits;
  std::uint64_t receiving = 0;  // bytes written by requests still arriving
};

Intake& TheIntake() {
  static Intake intake;
  return intake;
}

// What the spool folder holds now: the documents of jobs not yet cleaned
// away (PAPPL removes a job's file as the job is deleted).
std::uint64_t SpoolBytes(const std::string& folder) {
  std::uint64_t total = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = readdir(dir)) {
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      total += static_cast<std::uint64_t>(info.st_size);
    }
  }
  closedir(dir);
  return total;
}

// Bytes this request has written, counted against the spool while it
// arrives (two documents arriving together must not both fit into the same
// free space).
class SpoolReservation {
 public:
  SpoolReservation() = default;
  ~SpoolReservation() {
    Intake& intake = TheIntake();
    std::lock_guard<std::mutex> lock(intake.mutex);
    intake.receiving -= written_;
  }
  SpoolReservation(const SpoolReservation&) = delete;
  SpoolReservation& operator=(const SpoolReservation&) = delete;

  // False when `bytes` more would pass either limit; nothing is counted then.
  bool Take(std::uint64_t bytes) {
    Intake& intake = TheIntake();
    std::lock_guard<std::mutex> lock(intake.mutex);
    if (written_ + bytes > intake.limits.maxJobBytes) {
      overJobLimit_ = true;
      return false;
    }
    if (spoolAtStart_ == kUnknown) spoolAtStart_ = SpoolBytes(intake.spoolFolder);
    if (spoolAtStart_ + intake.receiving + bytes > intake.limits.maxSpoolBytes) return false;
    written_ += bytes;
    intake.receiving += bytes;
    return true;
  }
  bool OverJobLimit() const { return overJobLimit_; }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  std::uint64_t written_ = 0;
  std::uint64_t spoolAtStart_ = kUnknown;
  bool overJobLimit_ = false;
};

std::string InMiB(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// The job attributes that answer a document request, as PAPPL sends them.
// The job's lock is the first member of PAPPL 1.3's job structure; the
// attributes are read under it, as PAPPL itself does.
int CompareNames(void* a, void* b, void*) { return std::strcmp(static_cast<char*>(a), static_cast<char*>(b)); }

void AnswerWithJob(pappl_client_t* client, pappl_job_t* job, bool withMessage) {
  cups_array_t* requested = cupsArrayNew(CompareNames, nullptr);
  for (const char* name : {"job-id", "job-state", "job-state-reasons", "job-uri"}) {
    cupsArrayAdd(requested, const_cast<char*>(name));
  }
  if (withMessage) cupsArrayAdd(requested, const_cast<char*>("job-state-message"));
  auto* lock = reinterpret_cast<pthread_rwlock_t*>(job);
  pthread_rwlock_rdlock(lock);
  _papplJobCopyAttributesNoLock(job, client, requested);
  pthread_rwlock_unlock(lock);
  cupsArrayDelete(requested);
}

// The request fails and the job with it: the rest of the document is read
// and dropped (the client is waiting to send it), the job ends aborted, and
// the answer says why. Only the printer's and the job's locks are taken,
// each on its own.
void RefuseDocument(pappl_client_t* client, pappl_job_t* job, ipp_status_t status, const std::string& message) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  _papplClientFlushDocumentData(client);
  papplClientRespondIPP(client, status, "%s", message.c_str());
  papplJobSetMessage(job, "%s", message.c_str());
  papplJobCancel(job);
  _papplJobSetState(job, IPP_JSTATE_ABORTED);
  AnswerWithJob(client, job, false);
}

enum class Received { kWhole, kTooLarge, kReadFailed, kWriteFailed };

Received ReceiveInto(pappl_client_t* client, int fd, SpoolReservation& reservation, std::uint64_t& total) {
  http_t* http = papplClientGetHTTP(client);
  char buffer[65536];
  for (;;) {
    const ssize_t got = httpRead2(http, buffer, sizeof buffer);
    if (got == 0) return Received::kWhole;
    if (got < 0) return Received::kReadFailed;
    if (!reservation.Take(static_cast<std::uint64_t>(got))) return Received::kTooLarge;
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = write(fd, buffer + done, static_cast<std::size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return Received::kWriteFailed;
      done += wrote;
    }
    total += static_cast<std::uint64_t>(got);
  }
}

std::string TooLargeMessage(const SpoolReservation& reservation) {
  const DocumentLimits limits = CurrentDocumentLimits();
  if (reservation.OverJobLimit()) return "The document is larger than the job size limit of " + InMiB(limits.maxJobBytes) + ".";
  return "The spool is full: its limit is " + InMiB(limits.maxSpoolBytes) + ".";
}

}  // namespace

void SetSpoolFolder(const std::string& folder) {
  Intake& intake = TheIntake();
  std::lock_guard<std::mutex> lock(intake.mutex);
  intake.spoolFolder = folder;
}

std::string SpoolFolder() {
  Intake& intake = TheIntake();
  std::lock_guard<std::mutex> lock(intake.mutex);
  return intake.spoolFolder;
}

void SetDocumentLimits(const DocumentLimits& limits) {
  Intake& intake = TheIntake();
  std::lock_guard<std::mutex> lock(intake.mutex);
  intake.limits = limits;
}

DocumentLimits CurrentDocumentLimits() {
  Intake& intake = TheIntake();
  std::lock_guard<std::mutex> lock(intake.mutex);
  return intake.limits;
}

}  // namespace pelcor::app

#ifdef PELCOR_APP_PAPPL_1_3_STAND_INS
extern "C" __attribute__((visibility("default"))) void _papplJobCopyDocumentData(pappl_client_t* client,
                                                                                 pappl_job_t* job) {
  using namespace pelcor::app;
  char filename[1024];
  const int fd = papplJobOpenFile(job, filename, sizeof filename, nullptr, nullptr, "w");
  if (fd < 0) {
    RefuseDocument(client, job, IPP_STATUS_ERROR_INTERNAL,
                   std::string("The document cannot be spooled: ") + std::strerror(errno));
    return;
  }
  SpoolReservation reservation;
  std::uint64_t total = 0;
  const Received received = ReceiveInto(client, fd, reservation, total);
  const bool closed = close(fd) == 0;
  if (received != Received::kWhole || !closed) {
    unlink(filename);
    if (received == Received::kTooLarge) {
      RefuseDocument(client, job, IPP_STATUS_ERROR_REQUEST_ENTITY, TooLargeMessage(reservation));
    } else if (received == Received::kReadFailed) {
      RefuseDocument(client, job, IPP_STATUS_ERROR_INTERNAL, "The document did not arrive whole.");
    } else {
      RefuseDocument(client, job, IPP_STATUS_ERROR_INTERNAL,
                     std::string("The document cannot be spooled: ") + std::strerror(errno));
    }
    return;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Received %llu bytes of document data.", static_cast<unsigned long long>(total));
  // On the disk before the client hears that the job was accepted.
  if (std::string why; !RecordReceivedJob(job, filename, why)) {
    unlink(filename);
    RefuseDocument(client, job, IPP_STATUS_ERROR_INTERNAL, "The document cannot be kept safe: " + why);
    return;
  }
  _papplJobSubmitFile(job, filename);
  papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
  AnswerWithJob(client, job, true);
}
#endif
