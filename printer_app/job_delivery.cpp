// Delivering a whole job: PAPPL's device buffers small writes and its flush
// reports nothing, so what reached the device is read from PAPPL's own
// count of the bytes its write callback took, against the bytes the job
// handed to WriteToDevice.
#include "job_delivery.h"

#include <unistd.h>

#include "app.h"
#include "job_preview.h"
#ifdef PELCOR_APP_HAS_LINKS
#include "pelcor_devices.h"
#endif

namespace pelcor::app {

namespace {

#ifndef PELCOR_APP_HAS_LINKS
// Without pelcor's schemes every device is one of PAPPL's own.
bool CanReconnect(pappl_device_t*) { return false; }
bool ConnectionDropped(pappl_device_t*) { return false; }
#endif

// Between a dropped attempt and the next look at the printer: a printer
// that takes status requests but refuses data is not hammered.
constexpr unsigned kPauseBeforeAgainMicroseconds = 500 * 1000;

// The attempt running on this thread (one job per thread).
struct Tally {
  pappl_device_t* device = nullptr;
  std::size_t handed = 0;
};
thread_local Tally t_tally;

std::size_t BytesTakenByDevice(pappl_device_t* device) {
  pappl_devmetrics_t metrics{};
  papplDeviceGetMetrics(device, &metrics);
  return metrics.write_bytes;
}

struct Attempt {
  bool sent = false;        // send went through to the end
  std::size_t handed = 0;   // bytes given to WriteToDevice
  std::size_t taken = 0;    // bytes the device's write callback took
  bool confirmed = false;   // all taken, and the printer answered if it can
};

Attempt SendOnce(pappl_job_t* job, pappl_device_t* device, const SendWholeJob& send) {
  // Bytes an earlier job left in the buffer go out first, outside the count.
  papplDeviceFlush(device);
  const std::size_t before = BytesTakenByDevice(device);
  t_tally = {device, 0};
  RecordJobStartingAgain(job);
  Attempt attempt;
  attempt.sent = send();
  papplDeviceFlush(device);
  attempt.handed = t_tally.handed;
  attempt.taken = BytesTakenByDevice(device) - before;
  t_tally = {};
  attempt.confirmed = attempt.sent && attempt.taken == attempt.handed && !papplJobIsCanceled(job) &&
                      ReadStatusAfterJob(job, device);
  return attempt;
}

// The device, not the job, failed the attempt.
bool DeviceFailed(const Attempt& attempt, pappl_device_t* device) {
  return ConnectionDropped(device) || attempt.taken < attempt.handed || (attempt.sent && !attempt.confirmed);
}

}  // namespace

void CountBytesForDelivery(pappl_device_t* device, std::size_t length) {
  if (t_tally.device == device) t_tally.handed += length;
}

Delivery DeliverWholeJob(pappl_job_t* job, pappl_device_t* device, const SendWholeJob& send) {
  int cutShort = 0;
  int attempts = 0;
  for (;;) {
    if (!WaitForPrintablePrinter(job, device)) return Delivery::kCancelled;
    ++attempts;
    const Attempt attempt = SendOnce(job, device, send);
    if (papplJobIsCanceled(job)) return Delivery::kCancelled;
    if (attempt.confirmed) {
      if (attempts > 1) {
        papplJobSetMessage(job, "Printed again from its start after the printer's connection dropped.");
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printed whole on attempt %d.", attempts);
      }
      return Delivery::kDelivered;
    }
    if (!DeviceFailed(attempt, device)) return Delivery::kFailed;
    if (!CanReconnect(device)) {
      papplJobSetMessage(job, "The printer stopped taking data.");
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The device took %lu of the job's %lu bytes.",
                  static_cast<unsigned long>(attempt.taken), static_cast<unsigned long>(attempt.handed));
      return Delivery::kFailed;
    }
    if (attempt.taken > 0 && ++cutShort > kMostRestartsAfterPartialJob) {
      papplJobSetMessage(job, "The printer's connection dropped %d times during the job.", cutShort);
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer's connection dropped %d times during the job; giving up.",
                  cutShort);
      return Delivery::kFailed;
    }
    papplJobSetMessage(job, "The printer's connection dropped after %lu bytes; printing the job again from its start.",
                       static_cast<unsigned long>(attempt.taken));
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "The printer's connection dropped after %lu bytes; printing the job again from its start.",
                static_cast<unsigned long>(attempt.taken));
    usleep(kPauseBeforeAgainMicroseconds);
  }
}

}  // namespace pelcor::app
