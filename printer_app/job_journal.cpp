// The journal of jobs still to print (job_journal.h says what it keeps and
// when). The maps here only say which record belongs to which live job; the
// files are the truth, and are written outside the lock.
#include "job_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "journal_record.h"

// PAPPL 1.3's own functions (exported by libpappl, not in its public
// headers): papplJobCreateWithFile drops the drivers' own job settings
// (cash-drawer, cut-after), so a job queued again is made as an IPP
// request makes it.
extern "C" {
pappl_job_t* _papplJobCreate(pappl_printer_t* printer, int jobId, const char* username, const char* format,
                             const char* jobName, ipp_t* attrs);
void _papplJobSubmitFile(pappl_job_t* job, const char* filename);
void _papplMainloopAddOptions(ipp_t* request, int numOptions, cups_option_t* options, ipp_t* supported);
}

namespace pelcor::app {

namespace {

constexpr const char* kJournalFolder = "journal";
constexpr const char* kDamagedFolder = "damaged";
constexpr const char* kRecordSuffix = ".job";
constexpr const char* kDocumentSuffix = ".doc";
constexpr const char* kUnfinishedSuffix = ".new";
constexpr int kSweepSeconds = 2;

using JobKey = std::pair<int, int>;  // printer id, job id

struct Journal {
  std::mutex mutex;
  std::mutex rewriting;  // one record rewrite at a time (see RewriteLiveRecord)
  std::string spool;
  std::string folder;
  std::uint64_t nextSequence = 1;
  std::map<JobKey, JournalRecord> live;
  std::set<JobKey> printingAgain;
  std::vector<JobKey> firstToPrint;  // each printer's oldest job queued again
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

std::string Numbered(std::uint64_t sequence) {
  char text[32];
  std::snprintf(text, sizeof text, "%020" PRIu64, sequence);
  return text;
}

std::string RecordPath(const Journal& journal, std::uint64_t sequence) {
  return journal.folder + "/" + Numbered(sequence) + kRecordSuffix;
}

std::string DocumentPath(const Journal& journal, std::uint64_t sequence) {
  return journal.folder + "/" + Numbered(sequence) + kDocumentSuffix;
}

std::string Errno() { return std::strerror(errno); }

bool SyncPath(const std::string& path, int flags, std::string& why) {
  const int fd = open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + path + ": " + Errno();
    return false;
  }
  const bool synced = fsync(fd) == 0;
  if (!synced) why = "cannot flush " + path + " to the disk: " + Errno();
  close(fd);
  return synced;
}

bool SyncFolder(const std::string& folder, std::string& why) { return SyncPath(folder, O_DIRECTORY, why); }

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Written whole under another name, flushed, then renamed into place and
// the folder flushed: a record on disk is always a whole one.
bool WriteRecord(const Journal& journal, const JournalRecord& record, std::string& why) {
  const std::string path = RecordPath(journal, record.sequence);
  const std::string unfinished = path + kUnfinishedSuffix;
  const int fd = open(unfinished.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = "cannot create " + unfinished + ": " + Errno();
    return false;
  }
  bool ok = WriteAll(fd, FormatJournalRecord(record)) && fsync(fd) == 0;
  if (!ok) why = "cannot write " + unfinished + ": " + Errno();
  if (close(fd) != 0 && ok) {
    ok = false;
    why = "cannot write " + unfinished + ": " + Errno();
  }
  if (ok && rename(unfinished.c_str(), path.c_str()) != 0) {
    ok = false;
    why = "cannot rename " + unfinished + ": " + Errno();
  }
  if (!ok) {
    unlink(unfinished.c_str());
    return false;
  }
  return SyncFolder(journal.folder, why);
}

void RemoveRecordFiles(const Journal& journal, std::uint64_t sequence) {
  // The record first: a document without its record is a job never
  // acknowledged, removed at the next start.
  unlink(RecordPath(journal, sequence).c_str());
  unlink(DocumentPath(journal, sequence).c_str());
  std::string ignored;
  SyncFolder(journal.folder, ignored);
}

// The document under its journal name (a second link to the same data,
// which outlives PAPPL's own name), and the record, both on the disk.
// The document's data on the disk, and a second name for it in the
// journal (the job's own file goes with the job).
bool KeepDocument(const Journal& journal, const JournalRecord& record, const std::string& file, std::string& why) {
  if (!SyncPath(file, 0, why)) return false;
  const std::string document = DocumentPath(journal, record.sequence);
  if (link(file.c_str(), document.c_str()) != 0) {
    why = "cannot link " + file + " into the journal: " + Errno();
    return false;
  }
  return true;
}

bool MakeDurable(const Journal& journal, JournalRecord& record, const std::string& file, std::string& why) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    why = "cannot read " + file + ": " + Errno();
    return false;
  }
  record.size = static_cast<std::uint64_t>(info.st_size);
  if (!KeepDocument(journal, record, file, why)) return false;
  if (!WriteRecord(journal, record, why)) {
    unlink(DocumentPath(journal, record.sequence).c_str());
    return false;
  }
  return true;
}

std::uint64_t TakeSequence() {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  return journal.nextSequence++;
}

// PAPPL 1.3 keeps the format string papplJobCreateWithFile is given, not a
// copy: the formats live as long as the program.
const char* LastingFormat(const std::string& format) {
  static std::mutex mutex;
  static std::set<std::string> formats;
  std::lock_guard<std::mutex> lock(mutex);
  return formats.insert(format).first->c_str();
}

// The job's own settings that its printing reads (PAPPL's job attributes
// and the drivers'), kept in the record as options.
constexpr const char* kJobOptions[] = {
    "copies",        "media",        "orientation-requested", "print-color-mode", "print-content-optimize",
    "print-darkness", "print-quality", "print-scaling",       "print-speed",      "printer-resolution",
    "sides",         "cash-drawer",  "cut-after"};
// The drivers' own settings among them (drivers.cpp), keywords.
constexpr const char* kDriverKeywords[] = {"cash-drawer", "cut-after"};

std::string OptionsOf(pappl_job_t* job) {
  std::string options;
  for (const char* name : kJobOptions) {
    ipp_attribute_t* attribute = papplJobGetAttribute(job, name);
    if (attribute == nullptr) continue;
    char value[256];
    ippAttributeString(attribute, value, sizeof value);
    std::string quoted;
    for (const char* c = value; *c != '\0'; ++c) {
      if (*c == '"' || *c == '\\') quoted += '\\';
      quoted += *c;
    }
    options += (options.empty() ? "" : " ") + std::string(name) + "=\"" + quoted + "\"";
  }
  return options;
}

JobKey KeyOf(pappl_job_t* job) { return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)}; }

// The record of a live job, taken out of the map (so that one caller
// removes it); nullopt when the job has none.
std::optional<JournalRecord> Claim(const JobKey& key) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  const auto found = journal.live.find(key);
  if (found == journal.live.end()) return std::nullopt;
  JournalRecord record = found->second;
  journal.live.erase(found);
  journal.printingAgain.erase(key);
  return record;
}

void Forget(const JobKey& key) {
  if (const std::optional<JournalRecord> record = Claim(key)) RemoveRecordFiles(TheJournal(), record->sequence);
}

// Writes a live job's record as it is now. Rewrites take turns and each
// writes the newest content, so the last one on disk is the newest. A job
// that ended meanwhile may have had its files removed before this wrote its
// record again: they are removed once more.
void RewriteLiveRecord(pappl_job_t* job, const char* what) {
  Journal& journal = TheJournal();
  const JobKey key = KeyOf(job);
  std::lock_guard<std::mutex> turn(journal.rewriting);
  JournalRecord record;
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    const auto found = journal.live.find(key);
    if (found == journal.live.end()) return;
    record = found->second;
  }
  std::string why;
  if (!WriteRecord(journal, record, why)) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The journal could not note %s: %s.", what, why.c_str());
  }
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    if (journal.live.count(key) != 0) return;
  }
  RemoveRecordFiles(journal, record.sequence);
}

}  // namespace

bool RecordReceivedJob(pappl_job_t* job, const std::string& file, std::string& why) {
  Journal& journal = TheJournal();
  if (journal.folder.empty()) return true;  // no journal (not started through CreateSystem)
  JournalRecord record;
  record.sequence = TakeSequence();
  record.printerId = papplPrinterGetID(papplJobGetPrinter(job));
  record.jobId = papplJobGetID(job);
  record.format = papplJobGetFormat(job) != nullptr ? papplJobGetFormat(job) : kRawFormat;
  record.name = papplJobGetName(job) != nullptr ? papplJobGetName(job) : "";
  record.user = papplJobGetUsername(job) != nullptr ? papplJobGetUsername(job) : "";
  record.options = OptionsOf(job);
  if (!MakeDurable(journal, record, file, why)) return false;
  std::lock_guard<std::mutex> lock(journal.mutex);
  journal.live[KeyOf(job)] = record;
  return true;
}

pappl_job_t* QueueSpooledDocument(pappl_printer_t* printer, const std::string& user, const std::string& format,
                                  const std::string& jobName, const std::string& file) {
  Journal& journal = TheJournal();
  JournalRecord record;
  record.sequence = TakeSequence();
  record.printerId = papplPrinterGetID(printer);
  record.format = format;
  record.name = jobName;
  record.user = user;
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "A job's document %s cannot be read: %s.", file.c_str(),
                    Errno().c_str());
    unlink(file.c_str());
    return nullptr;
  }
  record.size = static_cast<std::uint64_t>(info.st_size);
  // The job is queued first and may print while the disk catches up: the
  // caller acknowledges it only once this has returned, with the job kept.
  // Held while the job is made, so that a job ending at once finds its
  // record.
  std::unique_lock<std::mutex> lock(journal.mutex);
  pappl_job_t* job = papplJobCreateWithFile(printer, user.c_str(), LastingFormat(format), jobName.c_str(), 0,
                                            nullptr, file.c_str());
  if (job == nullptr) {
    unlink(file.c_str());
    return nullptr;
  }
  record.jobId = papplJobGetID(job);
  if (journal.folder.empty()) return job;
  const JobKey key = KeyOf(job);
  journal.live[key] = record;
  lock.unlock();
  std::string why;
  if (!KeepDocument(journal, record, file, why)) {
    lock.lock();
    // A job that has printed already took its file with it: nothing to keep.
    if (journal.live.erase(key) != 0) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job prints but would not survive a restart: %s.", why.c_str());
    }
    return job;
  }
  RewriteLiveRecord(job, "the job");
  return job;
}

void NoteJobSending(pappl_job_t* job) {
  Journal& journal = TheJournal();
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    const auto found = journal.live.find(KeyOf(job));
    if (found == journal.live.end() || found->second.started) return;
    found->second.started = true;
    found->second.jobId = papplJobGetID(job);
  }
  RewriteLiveRecord(job, "that the job started printing");
}

bool PrintsAgainAfterServerStopped(pappl_job_t* job) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  return journal.printingAgain.count(KeyOf(job)) != 0;
}

void NoteJobPrinted(pappl_job_t* job) { Forget(KeyOf(job)); }

void NoteJobEnded(pappl_system_t* system, int printerId, int jobId) {
  if (ServerStopping()) return;
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
  pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, jobId) : nullptr;
  // A job still active was held again or stopped, not ended.
  if (job != nullptr && papplJobGetState(job) < IPP_JSTATE_CANCELED) return;
  Forget({printerId, jobId});
}

namespace {

bool SweepEndedJobs(pappl_system_t* system, void*) {
  Journal& journal = TheJournal();
  std::vector<JobKey> keys;
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    for (const auto& entry : journal.live) keys.push_back(entry.first);
  }
  for (const JobKey& key : keys) NoteJobEnded(system, key.first, key.second);
  return true;
}

}  // namespace

void StartJournalSweep(pappl_system_t* system) {
  papplSystemAddTimerCallback(system, 0, kSweepSeconds, SweepEndedJobs, nullptr);
}

// ---------------------------------------------------------------------------
// Loading the state without PAPPL's active jobs.

namespace {

std::string ReadWhole(const std::string& path, std::size_t limit, bool& tooLarge) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char buffer[4096];
  tooLarge = false;
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) {
      tooLarge = true;
      break;
    }
  }
  return text;
}


// PAPPL's spool files of one job: "pNNNNNjNNNNNNNNN-..." (document and
// saved attributes).
void RemovePapplJobFiles(const std::string& spool, int printerId, int jobId) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "p%05dj%09d-", printerId, jobId);
  DIR* dir = opendir(spool.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// A "Job" line of a state file that PAPPL would restore as active: its ids.
bool ActiveJobLine(const std::string& line, int& jobId) {
  if (line.rfind("Job ", 0) != 0) return false;
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(line.c_str() + 4, 0, &options);
  const char* id = cupsGetOption("id", count, options);
  const char* state = cupsGetOption("state", count, options);
  jobId = id != nullptr ? std::atoi(id) : 0;
  const int jobState = state != nullptr ? std::atoi(state) : 0;
  cupsFreeOptions(count, options);
  return jobState < IPP_JSTATE_STOPPED;
}

int PrinterIdOfLine(const std::string& line) {
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(line.c_str() + std::strlen("<Printer "), 0, &options);
  const char* id = cupsGetOption("id", count, options);
  const int printerId = id != nullptr ? std::atoi(id) : 0;
  cupsFreeOptions(count, options);
  return printerId;
}

}  // namespace

bool LoadStateWithoutActiveJobs(pappl_system_t* system, const std::string& stateFile) {
  std::ifstream in(stateFile);
  if (!in) return false;
  const std::string spool = SpoolFolder();
  const std::string filtered = stateFile + ".loading";
  std::ofstream out(filtered, std::ios::trunc);
  std::string line;
  int printerId = 0;
  int dropped = 0;
  while (std::getline(in, line)) {
    if (line.rfind("<Printer ", 0) == 0) printerId = PrinterIdOfLine(line);
    int jobId = 0;
    if (ActiveJobLine(line, jobId)) {
      if (!spool.empty() && printerId > 0 && jobId > 0) RemovePapplJobFiles(spool, printerId, jobId);
      ++dropped;
      continue;
    }
    out << line << '\n';
  }
  out.close();
  if (dropped > 0) {
    papplLog(system, PAPPL_LOGLEVEL_INFO, "%d job(s) of the saved state left to the journal.", dropped);
  }
  const bool loaded = papplSystemLoadState(system, out ? filtered.c_str() : stateFile.c_str());
  unlink(filtered.c_str());
  return loaded;
}

// ---------------------------------------------------------------------------
// Restoring the journal at start.

namespace {

struct Found {
  JournalRecord record;
  pappl_printer_t* printer = nullptr;
};

bool MakeFolder(const std::string& folder, const std::string& parent) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  std::string ignored;
  SyncFolder(parent, ignored);
  return true;
}

// Moved, not deleted: someone may want to look at it. A name already
// taken in the damaged folder gets a number.
void SetAside(pappl_system_t* system, const Journal& journal, const std::string& name, const std::string& why) {
  const std::string damaged = journal.spool + "/" + kDamagedFolder;
  MakeFolder(damaged, journal.spool);
  std::string target = damaged + "/" + name;
  for (int n = 1; access(target.c_str(), F_OK) == 0; ++n) target = damaged + "/" + name + "." + std::to_string(n);
  if (rename((journal.folder + "/" + name).c_str(), target.c_str()) != 0) {
    unlink((journal.folder + "/" + name).c_str());
  }
  papplLog(system, PAPPL_LOGLEVEL_ERROR, "Journal file %s set aside in %s: %s.", name.c_str(), target.c_str(),
           why.c_str());
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The sequence a journal file name carries, or 0.
std::uint64_t SequenceOfName(const std::string& name, const std::string& suffix) {
  if (!EndsWith(name, suffix) || name.size() != 20 + suffix.size()) return 0;
  std::uint64_t sequence = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    sequence = sequence * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  return sequence;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Why the record cannot be queued again; empty when it can.
std::string CheckRecord(pappl_system_t* system, const Journal& journal, const std::string& name,
                        std::uint64_t sequence, Found& found) {
  bool tooLarge = false;
  const std::string text = ReadWhole(journal.folder + "/" + name, kMaxJournalRecordBytes, tooLarge);
  if (tooLarge) return "the record is larger than " + std::to_string(kMaxJournalRecordBytes) + " bytes";
  std::string why;
  const std::optional<JournalRecord> record = ParseJournalRecord(text, why);
  if (!record) return why.empty() ? "the record cannot be read" : why;
  if (record->sequence != sequence) return "the record's sequence number is not its file's";
  struct stat info {};
  const std::string document = DocumentPath(journal, sequence);
  if (stat(document.c_str(), &info) != 0) return "its document " + document + " is missing";
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != record->size) {
    return "its document " + document + " is not whole (" + std::to_string(info.st_size) + " of " +
           std::to_string(record->size) + " bytes)";
  }
  found.printer = papplSystemFindPrinter(system, nullptr, record->printerId, nullptr);
  if (found.printer == nullptr) return "printer " + std::to_string(record->printerId) + " does not exist";
  found.record = *record;
  return "";
}

// Every whole record in the order of arrival; the rest set aside or, for
// the leftovers of jobs never acknowledged, removed.
std::vector<Found> ReadJournal(pappl_system_t* system, Journal& journal) {
  const std::vector<std::string> names = FolderNames(journal.folder);
  const std::set<std::string> present(names.begin(), names.end());
  std::vector<Found> records;
  std::set<std::uint64_t> kept;
  for (const std::string& name : names) {
    const std::uint64_t sequence = SequenceOfName(name, kRecordSuffix);
    if (sequence == 0) continue;
    journal.nextSequence = std::max(journal.nextSequence, sequence + 1);
    Found found;
    const std::string why = CheckRecord(system, journal, name, sequence, found);
    if (!why.empty()) {
      SetAside(system, journal, name, why);
      const std::string document = Numbered(sequence) + kDocumentSuffix;
      if (present.count(document) != 0) SetAside(system, journal, document, "its record " + name + " is damaged");
      continue;
    }
    kept.insert(sequence);
    records.push_back(found);
  }
  for (const std::string& name : FolderNames(journal.folder)) {
    const std::uint64_t document = SequenceOfName(name, kDocumentSuffix);
    if (document != 0 && kept.count(document) != 0) continue;
    journal.nextSequence = std::max(journal.nextSequence, document + 1);
    if (document != 0 || EndsWith(name, kUnfinishedSuffix)) {
      // Written before a crash, never acknowledged.
      papplLog(system, PAPPL_LOGLEVEL_INFO, "Journal file %s removed: its job was never acknowledged.", name.c_str());
      unlink((journal.folder + "/" + name).c_str());
    } else if (SequenceOfName(name, kRecordSuffix) == 0) {
      SetAside(system, journal, name, "it is not a journal file");
    }
  }
  return records;
}

// Job ids go on from above every id the journal has seen, so that the
// jobs queued again and those arriving later keep their order by id.
void KeepJobIdsIncreasing(const std::vector<Found>& records) {
  std::map<pappl_printer_t*, int> highest;
  for (const Found& found : records) highest[found.printer] = std::max(highest[found.printer], found.record.jobId);
  for (const auto& [printer, jobId] : highest) {
    if (papplPrinterGetNextJobID(printer) <= jobId) papplPrinterSetNextJobID(printer, jobId + 1);
  }
}

// The job's settings as the attributes of a request: PAPPL's own
// conversion for its standard ones, the drivers' keywords added here.
ipp_t* JobAttributes(pappl_printer_t* printer, const std::string& text) {
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(text.c_str(), 0, &options);
  ipp_t* attrs = ippNew();
  ipp_t* supported = papplPrinterGetDriverAttributes(printer);
  _papplMainloopAddOptions(attrs, count, options, supported);
  for (const char* name : kDriverKeywords) {
    const char* value = cupsGetOption(name, count, options);
    if (value != nullptr && ippFindAttribute(attrs, name, IPP_TAG_ZERO) == nullptr) {
      ippAddString(attrs, IPP_TAG_JOB, IPP_TAG_KEYWORD, name, nullptr, value);
    }
  }
  ippDelete(supported);
  cupsFreeOptions(count, options);
  return attrs;
}

pappl_job_t* CreateJobWithSettings(pappl_printer_t* printer, const JournalRecord& record, const std::string& file) {
  ipp_t* attrs = JobAttributes(printer, record.options);
  pappl_job_t* job =
      _papplJobCreate(printer, 0, record.user.c_str(), LastingFormat(record.format), record.name.c_str(), attrs);
  ippDelete(attrs);
  if (job != nullptr) _papplJobSubmitFile(job, file.c_str());
  return job;
}

// The job, queued held for its turn; null when it could not be queued.
pappl_job_t* Requeue(pappl_system_t* system, Journal& journal, const Found& found) {
  const JournalRecord& old = found.record;
  // A name in the spool for PAPPL, which removes it with the job.
  const std::string file = journal.spool + "/journal-" + Numbered(old.sequence) + kDocumentSuffix;
  unlink(file.c_str());
  if (link(DocumentPath(journal, old.sequence).c_str(), file.c_str()) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Journal job %s cannot be queued again: %s.", Numbered(old.sequence).c_str(),
             Errno().c_str());
    return nullptr;
  }
  pappl_job_t* job = CreateJobWithSettings(found.printer, old, file);
  if (job == nullptr) {
    unlink(file.c_str());
    SetAside(system, journal, Numbered(old.sequence) + kRecordSuffix, "the printer refused the job");
    SetAside(system, journal, Numbered(old.sequence) + kDocumentSuffix, "the printer refused its job");
    return nullptr;
  }
  JournalRecord record = old;
  record.jobId = papplJobGetID(job);
  const JobKey key = KeyOf(job);
  journal.live[key] = record;
  if (old.started) {
    journal.printingAgain.insert(key);
    papplJobSetMessage(job, "Queued again: the server stopped while it printed; it is printed again from its start.");
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "The server stopped while this job printed (it was job %d); it is printed again from its start.",
                old.jobId);
  } else {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Queued again after the server stopped (it was job %d).", old.jobId);
  }
  return job;
}


// Runs once, as soon as the server runs.
bool StartRequeuedJobs(pappl_system_t* system, void*) {
  std::vector<JobKey> first;
  {
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> lock(journal.mutex);
    first.swap(journal.firstToPrint);
  }
  for (const auto& [printerId, jobId] : first) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
    pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, jobId) : nullptr;
    if (job != nullptr && papplJobGetState(job) == IPP_JSTATE_HELD) papplJobRelease(job, nullptr);
  }
  return false;
}

}  // namespace

void RestoreJournal(pappl_system_t* system) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  journal.spool = SpoolFolder();
  journal.folder = journal.spool + "/" + kJournalFolder;
  if (!MakeFolder(journal.folder, journal.spool)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot create the journal folder %s: %s; jobs do not survive a restart.",
             journal.folder.c_str(), Errno().c_str());
    journal.folder.clear();
    return;
  }
  const std::vector<Found> records = ReadJournal(system, journal);
  KeepJobIdsIncreasing(records);
  // All are queued held for their turn (job_lifecycle.cpp); once the server
  // runs, each printer's oldest is released. (PAPPL starts a job as soon as
  // it is pending, and of several pending ones the newest; a job started
  // before the server runs is aborted.)
  for (const Found& found : records) HoldNewJobsOf(found.printer);
  std::set<pappl_printer_t*> printers;
  for (const Found& found : records) {
    pappl_job_t* job = Requeue(system, journal, found);
    if (job != nullptr && printers.insert(found.printer).second) journal.firstToPrint.push_back(KeyOf(job));
  }
  if (records.empty()) return;
  papplLog(system, PAPPL_LOGLEVEL_INFO, "%u job(s) of the journal queued again.", static_cast<unsigned>(records.size()));
  papplSystemAddTimerCallback(system, time(nullptr), 0, StartRequeuedJobs, nullptr);
}

}  // namespace pelcor::app
