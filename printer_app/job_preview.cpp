#include "job_preview.h"

namespace pelcor::app {

JobRecordings& RecentJobRecordings() {
  static JobRecordings recordings;
  return recordings;
}

// Only a copy into memory here: the picture is drawn when a web client asks
// for it, away from the printing thread.
void RecordJobBytes(pappl_job_t* job, const void* data, size_t length) {
  if (job == nullptr || length == 0) return;
  RecentJobRecordings().Append(papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job), data, length);
}

void RecordJobStartingAgain(pappl_job_t* job) {
  if (job == nullptr) return;
  RecentJobRecordings().StartAgain(papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job));
}

}  // namespace pelcor::app
