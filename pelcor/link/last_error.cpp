/*
 * Keeps one failure reason for each thread and hands it to C callers as a number and a text. The
 * record is emptied when a call begins, the first failure recorded after that stays, and
 * ZqLastError has to be asked on the same thread. A non-empty message is what marks the record as
 * taken; the error number alone does not.
 */
#include "link/last_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "pelcor.h"

namespace pelcor {

namespace {

FailureReason& Record() {
  thread_local FailureReason reason;
  return reason;
}

// strerror is not safe between threads; the GNU strerror_r is, and returns
// the text wherever it put it.
std::string SystemWords(int error) {
  char scratch[128];
  return ::strerror_r(error, scratch, sizeof scratch);
}

}  // namespace

void ClearFailureReason() {
  FailureReason& reason = Record();
  reason.error = 0;
  reason.message.clear();
}

void RecordFailure(int error, std::string message) {
  FailureReason& reason = Record();
  if (!reason.message.empty()) return;
  reason.error = error;
  reason.message = std::move(message);
}

void RecordSystemFailure(int error, std::string_view action, std::string_view where) {
  // Tested before RecordFailure tests it again, to spare building a sentence that would be
  // dropped.
  if (!Record().message.empty()) return;
  std::string message(action);
  if (!where.empty()) message.append(" ").append(where);
  if (error == ETIMEDOUT) {
    message += " timed out";
  } else if (error == 0) {
    message += " failed";
  } else {
    message.append(" failed: ").append(SystemWords(error));
  }
  RecordFailure(error, std::move(message));
}

const FailureReason& ThisThreadFailure() { return Record(); }

}  // namespace pelcor

extern "C" int32_t ZqLastError(char* message, int32_t capacity) {
  const pelcor::FailureReason& reason = pelcor::ThisThreadFailure();
  if (message != nullptr && capacity > 0) {
    // One byte is kept for the terminator: a capacity of 10 takes at most 9 characters and cuts
    // the rest.
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    const std::size_t length = reason.message.size() < room ? reason.message.size() : room;
    std::memcpy(message, reason.message.data(), length);
    message[length] = '\0';
  }
  return reason.error;
}
