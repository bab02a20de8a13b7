#pragma once

// Delivering a whole job to the printer: a job counts as printed only when
// every one of its bytes reached the printer and the printer says it
// printed them (where it can say so); a job whose connection drops, or
// that the printer stopped part-way, is sent again from its start once the
// printer can print again.
//
// How a job's print callback uses it:
//
//   const Delivery done = DeliverWholeJob(job, device, [&] { return SendMyJob(job, device); });
//   return done == Delivery::kDelivered;   // false: PAPPL ends the job aborted
//                                          // (canceled, when it was cancelled)
#include <cstddef>
#include <functional>
#include <string>

#include <pappl/pappl.h>

namespace pelcor::app {

// Sends the whole job, from its very first byte, through WriteToDevice
// (the one path of job bytes to the device). It is called once for each
// attempt and must send the same bytes every time: it reads its document
// again from the start and keeps nothing from an earlier attempt. It
// returns false when it cannot go on: WriteToDevice refused a write (stop
// at once), or the job itself cannot be printed (an unreadable document, a
// page too wide), with the job's message saying why. It may stop early when
// papplJobIsCanceled(job) turns true (what it returns then does not
// matter). It does not wait for the printer nor flush: DeliverWholeJob does.
using SendWholeJob = std::function<bool()>;

enum class Delivery {
  kDelivered,  // every byte reached the printer, and it printed them where it
               // can say so: the job may complete
  kCancelled,  // the job was cancelled, while it waited or while it was sent
  kFailed,     // the job ends unprinted; its job-state-message says why
};

// For each attempt: waits while the printer cannot print (paper out, cover
// open, no answer from a printer that can answer; WaitForPrintablePrinter),
// calls send, flushes PAPPL's device buffer, and checks that the device
// took every byte handed to WriteToDevice meanwhile and that a printer that
// can answer status answers after the last byte (its answer comes only once
// it has received all that went before). Then the printer is asked whether
// it has printed all of it (ConfirmPrinted, GS r): the job is delivered
// only when it says so, or when it is not a printer that answers that
// (pelcor_devices.h: a capture file, PAPPL's schemes, a printer whose
// profile says it does not answer, or one found not to).
//
// Whether a printer whose profile does not say answers is found out before
// its first job: it is asked once with nothing pending, and an idle printer
// that answers does so at once. One that does not answer within a second
// is taken not to, and its jobs complete once it has received them, as for
// a printer that never answers; the log says so once. Where that could not
// be settled (the printer stopped or its connection failed at that moment),
// the job's own question settles it the same way, within the job's bound.
//
// When the printer stops before it has printed the copy (paper out, cover
// open, offline or an error), the job waits, its reasons (printer-stopped)
// and message saying why ("Waiting: the paper is out; then the job is
// printed again from its start."), until the printer can print again,
// offline included; then it is printed again from its start, and once
// printed its message says "Printed again from its start: the printer
// stopped with its paper out." (or its cover open, or it went offline or
// reported an error). A job queued again at start after the server stopped
// while it printed (job_journal.h) says "Printed again from its start after
// the server stopped." once printed. The job's record in the journal goes
// as soon as the printer confirmed it. A printer that stops more than this
// many times ends the job kFailed:
inline constexpr int kMostRestartsAfterStop = 5;
// (A printer resumes by itself what it holds once it can print again: the
// rest of the stopped copy comes out before the new one.)
//
// A printer that answers whether it printed but does not within the bound
// (the paper time of the job at the printer's speed plus two seconds) ends
// the job kFailed, unconfirmed, with a message saying it may have printed:
// the job is not printed again, since a second receipt is worse than a job
// to look at.
//
// When a check fails on a pelcor device that answers status, or the
// connection fails before the printer's answer, the job waits for the
// connection to come back and is sent again from its start: the job's
// message and the log say "The printer's connection dropped after N bytes;
// printing the job again from its start.", and the next attempt waits,
// without any time limit, until the printer answers (a printer that is
// merely switched off keeps its job; cancelling ends the wait at the next
// poll, within the link's connect and answer time-outs). Printed, its
// message says "Printed again from its start after the printer's
// connection dropped." A job is sent again at most this many times after
// the printer took part of it; the next cut ends it kFailed:
inline constexpr int kMostRestartsAfterPartialJob = 5;
// Any other device (pelcor-file:, PAPPL's own schemes) cannot be opened
// again in place: a failed write or flush ends the job kFailed with "The
// printer stopped taking data.", never delivered. A send that fails while
// the device is fine is the job's own failure: kFailed, its message kept.
//
// A printer that loses its connection right after printing the last byte,
// before it answers, prints that job twice: a job is never reported printed
// without the printer's word for it.
//
// Runs on the job's thread; sets no impressions and leaves the job's order
// to the job's thread (job_lifecycle.cpp).
Delivery DeliverWholeJob(pappl_job_t* job, pappl_device_t* device, const SendWholeJob& send);

// DeliverWholeJob for a job of `impressions` pages known before it is
// sent: the job's impressions are set first and counted completed only
// when it was delivered. True when it was.
bool DeliverPages(pappl_job_t* job, pappl_device_t* device, int impressions, const SendWholeJob& send);

// Ends a job without printing: logs the message and shows it, with the
// reason, in the job's attributes. Returns false, for a print callback to
// return.
bool RefuseJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message);

// For WriteToDevice only: counts the bytes handed to the device by the
// attempt that runs on this thread.
void CountBytesForDelivery(pappl_device_t* device, std::size_t length);

}  // namespace pelcor::app
