#pragma once

// Jobs that survive the server (job_journal.cpp): every job's document and
// what is needed to queue it again are on disk before the job is
// acknowledged, and a server starting again queues what it finds there, in
// the order the jobs arrived.
#include <pappl/pappl.h>

#include <string>

namespace pelcor::app {

// Queues a document that the caller wrote into the spool folder (whole; the
// journal makes it durable) as a new job of the printer, recorded before this
// returns. Null when the printer refused it; the file is removed then.
pappl_job_t* QueueSpooledDocument(pappl_printer_t* printer, const std::string& user, const std::string& format,
                                  const std::string& jobName, const std::string& file);

}  // namespace pelcor::app
