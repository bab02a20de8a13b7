// Not durable yet: the document is queued as it is.
#include "job_journal.h"

#include <unistd.h>

namespace pelcor::app {

pappl_job_t* QueueSpooledDocument(pappl_printer_t* printer, const std::string& user, const std::string& format,
                                  const std::string& jobName, const std::string& file) {
  pappl_job_t* job = papplJobCreateWithFile(printer, user.c_str(), format.c_str(), jobName.c_str(), 0, nullptr,
                                            file.c_str());
  if (job == nullptr) unlink(file.c_str());
  return job;
}

}  // namespace pelcor::app
