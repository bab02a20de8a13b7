// Raw jobs: a POS program's own ESC/POS bytes go to the printer untouched,
// after the same wait for paper, cover and answer as any other job, and
// again from their start when the printer's connection drops mid-job.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app.h"
#include "job_delivery.h"

namespace pelcor::app {

namespace {

// One attempt: the whole file, from its first byte.
bool SendRawFile(pappl_job_t* job, pappl_device_t* device) {
  const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    papplJobSetMessage(job, "The job's file cannot be read: %s", std::strerror(errno));
    return false;
  }
  unsigned char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      papplJobSetMessage(job, "The job's file cannot be read: %s", std::strerror(errno));
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!WriteToDevice(job, device, buffer, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
    if (papplJobIsCanceled(job)) break;
  }
  close(fd);
  return ok;
}

}  // namespace

bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  return DeliverPages(job, device, 1, [&] { return SendRawFile(job, device); });
}

}  // namespace pelcor::app
