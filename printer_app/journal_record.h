#pragma once

// One job of the journal as it is kept on disk (job_journal.cpp keeps the
// files): what is needed to queue the job again after the server stopped,
// in a short text that a person can read. Free of PAPPL, so that the fuzz
// harness and the tests reach the parser on its own.
//
//   pelcor-job 1
//   sequence 17
//   printer 1
//   job 23
//   format application/vnd.escpos
//   name Receipt 12
//   user till-3
//   options cash-drawer=after cut-after=job
//   size 1834
//   started 0
//   end
//
// "sequence" orders all jobs of the server by arrival; "job" is the job id
// the job had when the record was last written (0 when not known yet);
// "options" are the job's own settings, as the server's sub-commands take
// them (name=value, quoted where needed);
// "size" is the document's length in bytes; "started" says whether any of
// it had gone to the printer. The last line "end" shows that the record is
// whole.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelcor::app {

struct JournalRecord {
  std::uint64_t sequence = 0;
  int printerId = 0;
  int jobId = 0;
  std::string format;
  std::string name;
  std::string user;
  std::string options;
  std::uint64_t size = 0;
  bool started = false;

  bool operator==(const JournalRecord&) const = default;
};

// Longest text a value may have; a longer one is cut when written.
inline constexpr std::size_t kMaxJournalValue = 1024;
// Largest record accepted when read back.
inline constexpr std::size_t kMaxJournalRecordBytes = 8192;

// The record as text. Control characters in the texts become spaces and
// long texts are cut, so that what is read back is what is written.
std::string FormatJournalRecord(const JournalRecord& record);

// The record the text holds, or nullopt with `why` saying what is wrong
// (a missing or repeated field, a bad number, a record cut short, ...).
std::optional<JournalRecord> ParseJournalRecord(std::string_view text, std::string& why);

// A text as FormatJournalRecord keeps it: control characters replaced, cut
// to kMaxJournalValue bytes (never inside a UTF-8 sequence).
std::string CleanJournalText(std::string_view text);

}  // namespace pelcor::app
