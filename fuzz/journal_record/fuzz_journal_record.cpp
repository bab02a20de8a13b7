// libFuzzer harness for the journal's records: any bytes are either read as
// a record whose numbers are in range and whose texts are clean, which then
// writes out and reads back as the same record, or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "journal_record.h"

namespace {

bool Clean(const std::string& text) {
  if (text.size() > pelcor::app::kMaxJournalValue) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<pelcor::app::JournalRecord> record = pelcor::app::ParseJournalRecord(text, why);
  if (record.has_value() == !why.empty()) std::abort();
  if (!record) return 0;
  if (record->sequence == 0 || record->printerId <= 0 || record->jobId < 0 || record->format.empty()) std::abort();
  if (!Clean(record->format) || !Clean(record->name) || !Clean(record->user)) std::abort();
  const std::string written = pelcor::app::FormatJournalRecord(*record);
  std::string whyAgain;
  const std::optional<pelcor::app::JournalRecord> again = pelcor::app::ParseJournalRecord(written, whyAgain);
  if (!again || !(*again == *record)) std::abort();
  // What the harness read, written out, is the canonical form of itself.
  if (pelcor::app::FormatJournalRecord(*again) != written) std::abort();
  return 0;
}
