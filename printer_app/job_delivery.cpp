// Delivering a whole job: PAPPL's device buffers small writes and its flush
// reports nothing, so what reached the device is read from PAPPL's own
// count of the bytes its write callback took, against the bytes the job
// handed to WriteToDevice.
#include "job_delivery.h"

#include <unistd.h>

#include <string>

#include "app.h"
#include "job_journal.h"
#include "job_preview.h"
#include "pelcor_devices.h"

namespace pelcor::app {

namespace {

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
  bool received = false;    // all taken, and the printer answered if it can
};

Attempt SendOnce(pappl_job_t* job, pappl_device_t* device, const SendWholeJob& send) {
  // Bytes an earlier job left in the buffer go out first, outside the count.
  papplDeviceFlush(device);
  const std::size_t before = BytesTakenByDevice(device);
  t_tally = {device, 0};
  RecordJobStartingAgain(job);
  NoteJobSending(job);
  Attempt attempt;
  attempt.sent = send();
  papplDeviceFlush(device);
  attempt.handed = t_tally.handed;
  attempt.taken = BytesTakenByDevice(device) - before;
  t_tally = {};
  // A connection that dropped during the attempt is not asked: the request
  // would open the next connection, whose answer says nothing of the job.
  attempt.received = attempt.sent && attempt.taken == attempt.handed && !papplJobIsCanceled(job) &&
                     !ConnectionDropped(device) && ReadStatusAfterJob(job, device);
  return attempt;
}

// The device, not the job, failed the attempt.
bool DeviceFailed(const Attempt& attempt, pappl_device_t* device) {
  return ConnectionDropped(device) || attempt.taken < attempt.handed || (attempt.sent && !attempt.received);
}

bool Stopped(PrintedAnswer answer) {
  return answer == PrintedAnswer::kPaperOut || answer == PrintedAnswer::kCoverOpen ||
         answer == PrintedAnswer::kOffline;
}

const char* WhyStopped(PrintedAnswer answer) {
  if (answer == PrintedAnswer::kPaperOut) return "the printer stopped with its paper out";
  if (answer == PrintedAnswer::kCoverOpen) return "the printer stopped with its cover open";
  return "the printer stopped: it went offline or reported an error";
}

// Before the first copy of a printer's first job: whether its jobs are
// confirmed printed (pelcor_devices.h), said once in the log.
void FindOutWhetherConfirmed(pappl_job_t* job, pappl_device_t* device) {
  const PrintedAnswer found = FindOutWhetherPrinterConfirms(device);
  if (found == PrintedAnswer::kPrinted) {
    papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                "The printer answers whether it has printed (GS r): its jobs complete once it has printed them.");
  } else if (found == PrintedAnswer::kFoundSilent) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "The printer does not answer whether it has printed (GS r): its jobs complete once it has "
                "received them.");
  }
}

// A printer that answers whether it printed did not, within the bound: the
// job ends without being called printed, and is not sent again (the printer
// may well have printed it, and a second receipt is worse than a job to
// look at).
void ShowNoAnswer(pappl_job_t* job, long waitedMs) {
  const long seconds = (waitedMs + 999) / 1000;
  papplJobSetMessage(job,
                     "The printer did not say within %ld s that it had printed the job (it may have printed it); "
                     "not printed again, so that no second copy comes out.",
                     seconds);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR,
              "No answer from the printer within %ld ms on whether it printed the job; the job ends unconfirmed.",
              waitedMs);
}

}  // namespace

void CountBytesForDelivery(pappl_device_t* device, std::size_t length) {
  if (t_tally.device == device) t_tally.handed += length;
}

Delivery DeliverWholeJob(pappl_job_t* job, pappl_device_t* device, const SendWholeJob& send) {
  int cutShort = 0;
  int stops = 0;
  int attempts = 0;
  bool lastStopped = false;
  // Why this copy is not the first: said once it printed.
  const bool afterServerStopped = PrintsAgainAfterServerStopped(job);
  std::string again = afterServerStopped ? " after the server stopped" : "";
  for (;;) {
    if (!WaitForPrintablePrinter(job, device, lastStopped)) return Delivery::kCancelled;
    FindOutWhetherConfirmed(job, device);
    ++attempts;
    const Attempt attempt = SendOnce(job, device, send);
    if (papplJobIsCanceled(job)) return Delivery::kCancelled;
    long waitedMs = 0;
    const PrintedAnswer printed = attempt.received ? ConfirmPrinted(device, waitedMs) : PrintedAnswer::kLinkFailed;
    if (papplJobIsCanceled(job)) return Delivery::kCancelled;
    if (printed == PrintedAnswer::kPrinted || printed == PrintedAnswer::kNotAsked ||
        printed == PrintedAnswer::kFoundSilent) {
      if (printed == PrintedAnswer::kFoundSilent) {
        papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                    "The printer did not answer within %ld ms whether it has printed (GS r): it is taken for one "
                    "that does not answer, and its jobs complete once it has received them.",
                    waitedMs);
      }
      NoteJobPrinted(job);
      if (attempts > 1 || afterServerStopped) {
        papplJobSetMessage(job, "Printed again from its start%s.", again.c_str());
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printed whole on attempt %d%s.", attempts,
                    afterServerStopped ? " after the server stopped" : "");
      }
      return Delivery::kDelivered;
    }
    if (printed == PrintedAnswer::kNoAnswer) {
      ShowNoAnswer(job, waitedMs);
      return Delivery::kFailed;
    }
    lastStopped = Stopped(printed);
    if (lastStopped) {
      if (++stops > kMostRestartsAfterStop) {
        papplJobSetMessage(job, "The printer stopped %d times during the job.", stops);
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer stopped %d times during the job; giving up.", stops);
        return Delivery::kFailed;
      }
      again = std::string(": ") + WhyStopped(printed);
      papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                  "Not printed whole: %s; printing the job again from its start once it can print.",
                  WhyStopped(printed));
      continue;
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
    again = " after the printer's connection dropped";
    papplJobSetMessage(job, "The printer's connection dropped after %lu bytes; printing the job again from its start.",
                       static_cast<unsigned long>(attempt.taken));
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "The printer's connection dropped after %lu bytes; printing the job again from its start.",
                static_cast<unsigned long>(attempt.taken));
    usleep(kPauseBeforeAgainMicroseconds);
  }
}

bool RefuseJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "%s", message.c_str());
  return false;
}

bool DeliverPages(pappl_job_t* job, pappl_device_t* device, int impressions, const SendWholeJob& send) {
  papplJobSetImpressions(job, impressions);
  if (DeliverWholeJob(job, device, send) != Delivery::kDelivered) return false;
  papplJobSetImpressionsCompleted(job, impressions);
  return true;
}

}  // namespace pelcor::app
