#pragma once

#include <string>
#include <string_view>

namespace pelcor {

// Why this thread's last call failed, kept for ZqLastError: the system's
// error number (0 when the failure named none, as for a file that is not a
// picture) and a short English sentence ("write to /dev/usb/lp0 failed: No
// such device"). Each thread has its own; nothing here locks.
struct FailureReason {
  int error = 0;
  std::string message;  // empty: nothing failed since the record was emptied
};

// Empties this thread's record: done when a call on a link begins, so that
// what it holds afterwards belongs to that call.
void ClearFailureReason();
// Records that `action` on `where` failed with the system's error `error`
// (errno): "<action> <where> failed: <strerror>", or "... timed out" for
// ETIMEDOUT. The first failure of a call is the one that tells, so a
// record that is set already stays until it is emptied.
void RecordSystemFailure(int error, std::string_view action, std::string_view where);
// Records a failure in the caller's own words, with or without an error
// number; like RecordSystemFailure, it leaves a reason already recorded.
void RecordFailure(int error, std::string message);
const FailureReason& ThisThreadFailure();

}  // namespace pelcor
