/*
 * Turns a JournalRecord into lines of text and back. Writing passes the texts through
 * CleanJournalText, so that no value can hold a line break and split its line. Reading goes from
 * the whole to the parts: size, first and last line, then the fields by name, then their numbers.
 * The parser works on views into the caller's text and copies the values into the record only at
 * the end, and a refusal at any step leaves its reason in why.
 */
#include "journal_record.h"

#include <charconv>
#include <limits>
#include <map>
#include <vector>

namespace pelcor::app {

namespace {

constexpr std::string_view kFirstLine = "pelcor-job 1";
constexpr std::string_view kLastLine = "end";

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

template <typename Number>
bool ReadNumber(std::string_view text, Number& number) {
  // Twenty digits are enough for the largest 64-bit value, 18446744073709551615. The digit check
  // refuses signs and spaces; from_chars then refuses what does not fit the type, such as
  // 4294967296 for a 32-bit int.
  if (text.empty() || text.size() > 20) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A line break at the very end adds no empty line: "a\nb\n" gives two lines, while "a\n\nb"
  // gives three, the middle one empty.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Every field once; what each holds is checked by the caller.
bool ReadFields(const std::vector<std::string_view>& lines, std::map<std::string_view, std::string_view>& fields,
                std::string& why) {
  // The first and last lines are left out, as the caller has already checked them.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    // Split at the first space only, so "name Receipt 12" keeps "Receipt 12" whole. A line without
    // a space is a key with an empty value.
    const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    for (const char c : value) {
      if (IsControl(static_cast<unsigned char>(c))) {
        why = "a control character in field \"" + std::string(key) + "\"";
        return false;
      }
    }
    if (value.size() > kMaxJournalValue) {
      why = "field \"" + std::string(key) + "\" is too long";
      return false;
    }
    if (!fields.emplace(key, value).second) {
      why = "field \"" + std::string(key) + "\" given twice";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string CleanJournalText(std::string_view text) {
  std::string clean(text.substr(0, kMaxJournalValue));
  // Not cut inside a UTF-8 sequence: drop the continuation bytes and their lead.
  if (text.size() > kMaxJournalValue) {
    // text[end] is the first byte to be dropped. If a three-byte character starts at byte 1023,
    // text[1024] is a continuation byte, so end steps back to 1023 and the whole character goes.
    std::size_t end = clean.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    clean.resize(end);
  }
  for (char& c : clean) {
    if (IsControl(static_cast<unsigned char>(c))) c = ' ';
  }
  return clean;
}

// The four texts take at most 4096 bytes together, which leaves the record well within
// kMaxJournalRecordBytes. Numbers are written unchecked: a sequence or printer id of 0, or an
// empty format, is refused when read back.
std::string FormatJournalRecord(const JournalRecord& record) {
  std::string text(kFirstLine);
  text += "\nsequence " + std::to_string(record.sequence);
  text += "\nprinter " + std::to_string(record.printerId);
  text += "\njob " + std::to_string(record.jobId);
  text += "\nformat " + CleanJournalText(record.format);
  text += "\nname " + CleanJournalText(record.name);
  text += "\nuser " + CleanJournalText(record.user);
  text += "\noptions " + CleanJournalText(record.options);
  text += "\nsize " + std::to_string(record.size);
  text += std::string("\nstarted ") + (record.started ? "1" : "0");
  text += "\n";
  text += kLastLine;
  text += "\n";
  return text;
}

std::optional<JournalRecord> ParseJournalRecord(std::string_view text, std::string& why) {
  if (text.size() > kMaxJournalRecordBytes) {
    why = "the record is larger than " + std::to_string(kMaxJournalRecordBytes) + " bytes";
    return std::nullopt;
  }
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines.front() != kFirstLine) {
    why = "it does not start with \"" + std::string(kFirstLine) + "\"";
    return std::nullopt;
  }
  // The final line break is required as well, so a record that lost only its last byte also counts
  // as cut short.
  if (lines.size() < 2 || lines.back() != kLastLine || text.back() != '\n') {
    why = "the record is cut short (no \"end\" line)";
    return std::nullopt;
  }
  std::map<std::string_view, std::string_view> fields;
  if (!ReadFields(lines, fields, why)) return std::nullopt;

  JournalRecord record;
  int started = -1;
  const auto field = [&](const char* key) -> std::optional<std::string_view> {
    const auto found = fields.find(key);
    if (found == fields.end()) return std::nullopt;
    return found->second;
  };
  for (const char* key : {"sequence", "printer", "job", "format", "name", "user", "options", "size", "started"}) {
    if (!field(key)) {
      why = std::string("field \"") + key + "\" is missing";
      return std::nullopt;
    }
  }
  // All nine names are present by now and none is repeated, so any other count means an unknown
  // field. The order of the fields does not matter.
  if (fields.size() != 9) {
    why = "the record has a field it should not have";
    return std::nullopt;
  }
  const bool numbersRead = ReadNumber(*field("sequence"), record.sequence) &&
                           ReadNumber(*field("printer"), record.printerId) &&
                           ReadNumber(*field("job"), record.jobId) && ReadNumber(*field("size"), record.size) &&
                           ReadNumber(*field("started"), started);
  // A job id of 0 is accepted, unlike a sequence or printer id of 0. The -1 that started begins
  // with lies outside the accepted 0 and 1.
  if (!numbersRead || record.sequence == 0 || record.printerId <= 0 || record.jobId < 0 || started < 0 ||
      started > 1) {
    why = "a number in the record is not valid";
    return std::nullopt;
  }
  record.started = started == 1;
  record.format = std::string(*field("format"));
  record.name = std::string(*field("name"));
  record.user = std::string(*field("user"));
  record.options = std::string(*field("options"));
  if (record.format.empty()) {
    why = "the document format is empty";
    return std::nullopt;
  }
  return record;
}

}  // namespace pelcor::app
