// The journal's record of a job: what is written reads back the same, and
// a record damaged in any way is refused with a reason, never half read.
#include "journal_record.h"

#include <string>

#include <gtest/gtest.h>

namespace pelcor::app {
namespace {

// The starting record for these tests. The damage table further down searches the written record
// for exact pieces of it, such as "user till-3" and "size 1834", so a value changed here must be
// changed there too.
JournalRecord Sample() {
  JournalRecord record;
  record.sequence = 17;
  record.printerId = 2;
  record.jobId = 23;
  record.format = "application/vnd.escpos";
  record.name = "Receipt 12 (table 4)";
  record.user = "till-3";
  record.options = "cash-drawer=after cut-after=job media='oe_roll_80mm'";
  record.size = 1834;
  record.started = true;
  return record;
}

TEST(JournalRecordTest, ReadsBackWhatWasWritten) {
  std::string why;
  EXPECT_EQ(ParseJournalRecord(FormatJournalRecord(Sample()), why), Sample()) << why;
  // Empty texts, job 0 and a job not started are valid and must survive the round trip, unlike an
  // empty format or a sequence of 0, which are refused below.
  JournalRecord empty = Sample();
  empty.name.clear();
  empty.user.clear();
  empty.options.clear();
  empty.jobId = 0;
  empty.started = false;
  EXPECT_EQ(ParseJournalRecord(FormatJournalRecord(empty), why), empty) << why;
}

// Texts from outside (a job name, a user name) cannot break the record.
TEST(JournalRecordTest, ControlCharactersAndLongTextsAreKeptInBounds) {
  JournalRecord record = Sample();
  // A newline, a carriage return, a tab and a DEL: each comes back as one space, so the name ends
  // in a space where the DEL stood.
  record.name = "two\nlines\rand\ta\x7f";
  record.user = std::string(kMaxJournalValue + 45, 'u');
  // A three-byte character across the cut is dropped whole.
  record.format = std::string(kMaxJournalValue - 1, 'f') + "\xE2\x82\xAC";
  std::string why;
  const std::optional<JournalRecord> read = ParseJournalRecord(FormatJournalRecord(record), why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(read->name, "two lines and a ");
  EXPECT_EQ(read->user, std::string(kMaxJournalValue, 'u'));
  // The three-byte character began at the last byte allowed, so the text ends one byte under the
  // limit rather than with a stray 0xE2.
  EXPECT_EQ(read->format, std::string(kMaxJournalValue - 1, 'f'));
  EXPECT_EQ(read->sequence, record.sequence);
}

struct Damage {
  const char* what;
  std::string text;
  const char* why;
};

// Changes the first match only, in a copy. If `from` is not found, find gives npos and replace
// throws std::out_of_range, so a row cannot quietly test an undamaged record.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

TEST(JournalRecordTest, DamagedRecordsAreRefusedWithAReason) {
  const std::string whole = FormatJournalRecord(Sample());
  // Each row damages the one valid record in a single way or replaces it outright. The last adds
  // the full size limit to it, so it is too long whatever the record's own length.
  const Damage damages[] = {
      {"empty", "", "it does not start with"},
      {"cut in the middle", whole.substr(0, whole.size() / 2), "cut short"},
      {"cut before the end of its last line", whole.substr(0, whole.size() - 1), "cut short"},
      {"another file", "%PDF-1.4\n", "it does not start with"},
      {"a newer version", Replaced(whole, "pelcor-job 1", "pelcor-job 2"), "it does not start with"},
      {"a field missing", Replaced(whole, "user till-3\n", ""), "field \"user\" is missing"},
      {"a field twice", Replaced(whole, "user till-3\n", "user till-3\nuser till-4\n"), "given twice"},
      {"a field unknown", Replaced(whole, "user till-3\n", "user till-3\ncolour red\n"), "should not have"},
      {"a sequence of 0", Replaced(whole, "sequence 17", "sequence 0"), "not valid"},
      {"a negative job", Replaced(whole, "job 23", "job -1"), "not valid"},
      {"a printer out of range", Replaced(whole, "printer 2", "printer 99999999999"), "not valid"},
      {"a size with a sign", Replaced(whole, "size 1834", "size +1834"), "not valid"},
      {"started neither 0 nor 1", Replaced(whole, "started 1", "started 2"), "not valid"},
      {"an empty format", Replaced(whole, "format application/vnd.escpos", "format "), "format is empty"},
      {"a control character", Replaced(whole, "till-3", "till\x01"), "control character"},
      {"an empty line", Replaced(whole, "user till-3\n", "user till-3\n\n"), "should not have"},
      {"too long", whole + std::string(kMaxJournalRecordBytes, 'x'), "larger than"},
  };
  for (const Damage& damage : damages) {
    // Fresh for each row, so a reason left by an earlier row cannot satisfy the check.
    std::string why;
    EXPECT_FALSE(ParseJournalRecord(damage.text, why)) << damage.what;
    EXPECT_NE(why.find(damage.why), std::string::npos) << damage.what << ": " << why;
  }
}

}  // namespace
}  // namespace pelcor::app
