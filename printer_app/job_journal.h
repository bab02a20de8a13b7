#pragma once

// Jobs that survive the server (job_journal.cpp): every job's document and
// what is needed to queue it again are on disk before the job is
// acknowledged, and a server starting again queues what it finds there, in
// the order the jobs arrived.
//
// The journal is the folder "journal" of the spool: for each job a record
// (NNN.job, journal_record.h) and its document (NNN.doc, a second name of
// the file the job prints from), NNN being the job's place in the order of
// arrival over all printers. A record is written whole under another name
// and renamed into place; the document's data, the record and the folder
// are flushed to the disk (fsync) before the job is acknowledged.
//
// A record goes once its job has printed (the printer confirmed it, see
// job_delivery.h), or ended otherwise (cancelled, or aborted for its
// document or its printer), except while the server stops: a job ended by
// the server's shutdown stays, and so do all jobs when the server is killed
// or the machine loses power. A record that cannot be read, or whose
// document is missing or not whole, or whose printer no longer exists, is
// moved with its document into the folder "damaged" of the spool, with a
// line in the log naming it and why; the other jobs print.
//
// The window that remains: a job whose printer confirmed it, killed before
// its record is removed (a few file operations later), prints again.
#include <pappl/pappl.h>

#include <string>

namespace pelcor::app {

// Loads the server's state (papplSystemLoadState) without the jobs PAPPL
// saved as still to print: the journal queues those again, and PAPPL's own
// copies would print a second time (or never: PAPPL 1.3 restores a job that
// was printing as printing, and nothing ever starts it). Their spool files
// go. False when there was no state to load.
bool LoadStateWithoutActiveJobs(pappl_system_t* system, const std::string& stateFile);

// After the state is loaded and before the server runs: reads the journal,
// sets damaged records aside, and queues every job again, in the order they
// arrived. A job that had started printing prints again from its start and
// its message and log say so.
void RestoreJournal(pappl_system_t* system);

// Records the job whose document was just received into `file` (in the
// spool). False, with `why`, when it could not be made durable: the job
// must then be refused.
bool RecordReceivedJob(pappl_job_t* job, const std::string& file, std::string& why);

// Queues a document that the caller wrote into the spool folder (whole; the
// journal makes it durable) as a new job of the printer, recorded before this
// returns. Null when the printer refused it or it could not be recorded;
// the file is removed then.
pappl_job_t* QueueSpooledDocument(pappl_printer_t* printer, const std::string& user, const std::string& format,
                                  const std::string& jobName, const std::string& file);

// The job's first bytes are about to go to the printer: from now on a
// restart prints it again from its start, saying so.
void NoteJobSending(pappl_job_t* job);
// True for a job queued again at start after it had begun printing.
bool PrintsAgainAfterServerStopped(pappl_job_t* job);
// The printer confirmed the whole job: its record goes.
void NoteJobPrinted(pappl_job_t* job);
// PAPPL is done with the job (any end): its record goes unless the server
// is stopping. Called with ids, since the job may be gone.
void NoteJobEnded(pappl_system_t* system, int printerId, int jobId);

// A timer that removes the records of jobs that ended without printing
// (cancelled while waiting, or with their printer deleted).
void StartJournalSweep(pappl_system_t* system);

}  // namespace pelcor::app
