#pragma once

// Every job's bytes, as they go to the printer, kept for the web
// interface's pictures of recent receipts (job_recordings.h says how much).
#include <pappl/pappl.h>

#include "job_recordings.h"

namespace pelcor::app {

// Called with each piece a job writes to its device.
void RecordJobBytes(pappl_job_t* job, const void* data, size_t length);

// The job goes to its printer again from its start (job_delivery.h).
void RecordJobStartingAgain(pappl_job_t* job);

// The recordings of all printers of this process.
JobRecordings& RecentJobRecordings();

}  // namespace pelcor::app
