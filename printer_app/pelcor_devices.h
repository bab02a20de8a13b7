#pragma once

// What pelcor's device schemes (pelcor_devices.cpp) tell a job about the
// connection under a pappl_device_t. A pelcor device that answers status
// works on its address's long-lived link (shared_links.h): the library
// connects that link again by itself after a failure, and the device keeps
// its pappl_device_t valid meanwhile, so a job that waits for the printer's
// answer gets its connection back by waiting. The device never lets a job's
// later bytes go onto a connection that was not the one its earlier bytes
// went to.
#include <pappl/pappl.h>

#include "pelcor.h"

namespace pelcor::app {

// True for a pelcor device that answers status requests (every scheme but
// pelcor-file:): its connection comes back in place and its answer
// confirms what it received.
bool CanReconnect(pappl_device_t* device);

// True once a write was refused or a status request went unanswered on the
// connection the device took as its own, or the link failed or connected
// again since. From then on the device refuses every write, so that bytes
// PAPPL still buffers, and the job's later bytes, never reach the next
// connection; the next status request takes the link's current connection
// as the device's own.
bool ConnectionDropped(pappl_device_t* device);

// The library's link under a pelcor device, whose profile says which
// characters the printer has; null for other schemes' devices, and while
// the device's link is not open (before the first status request).
ZqLink* LinkOfDevice(pappl_device_t* device);

// What the printer said when asked, after a job's last byte, whether it has
// printed everything (ZqConfirmPrinted).
enum class PrintedAnswer {
  kPrinted,     // it has: the job may complete
  kNotAsked,    // not a printer that answers (a capture file, PAPPL's own
                // schemes, a printer known not to answer): the bytes it
                // received are all there is to know
  kFoundSilent, // asked for the first time, it did not answer: from now on
                // it is not asked (kNotAsked)
  kPaperOut,    // it stopped before the end: the job must be printed again
  kCoverOpen,
  kOffline,     // offline or an error
  kLinkFailed,  // the connection failed before the answer (ConnectionDropped
                // is true from then on)
  kNoAnswer,    // a printer that answers did not, within the bound
};

// Asks, after everything the job sent has been flushed to the device.
// `waitedMs` receives how long the answer was waited for.
PrintedAnswer ConfirmPrinted(pappl_device_t* device, long& waitedMs);

// Before a job is sent: for a printer whose profile does not say whether it
// answers, and that has never been asked, asks once with nothing of a job
// pending (an idle printer answers at once): kPrinted (it answers),
// kFoundSilent (it does not: its jobs are not confirmed) or kNotAsked
// (nothing to find out, or the printer could not tell now: stopped, or its
// connection failed; the job's own confirmation settles it).
PrintedAnswer FindOutWhetherPrinterConfirms(pappl_device_t* device);

}  // namespace pelcor::app
