/*
 * Collects the bytes of print jobs by printer and turns them into PNG pictures on request. Append
 * fills a recording piece by piece; Picture copies its bytes out, draws them through DrawPaper and
 * may keep the result with the recording. One mutex guards the recordings and total_. The public
 * methods that touch them lock it themselves, while Find, Size and EvictBeyondTotal expect it held
 * and must not lock it again. total_ has to equal the sum of Size over the recordings, so a change
 * to bytes or picture adjusts it under the same lock.
 */
#include "job_recordings.h"

#include <algorithm>
#include <cstring>

#include "virtual_printer/interpreter.h"
#include "virtual_printer/png_output.h"

namespace pelcor::app {

namespace {

constexpr int kCutGap = 16;               // blank rows between two pages of a picture
constexpr int kLongestPicture = 1 << 16;  // rows: a longer job shows its beginning

// One row of dashes across the paper where it was cut.
std::vector<std::uint8_t> DashedRow(const vprinter::Page& page) {
  // Eight dots on, eight off, with the leftmost dot in the highest bit: a paper 20 dots wide gives
  // the bytes FF 00 F0.
  std::vector<std::uint8_t> row(page.BytesPerRow(), 0);
  for (int x = 0; x < page.Width(); ++x) {
    if ((x / 8) % 2 == 0) row[static_cast<std::size_t>(x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  }
  return row;
}

}  // namespace

std::vector<std::uint8_t> DrawPaper(const std::vector<std::uint8_t>& bytes, int widthDots) {
  vprinter::PrinterConfig config;
  config.widthDots = widthDots;
  const std::vector<vprinter::Page> pages = vprinter::Render(bytes, config).pages;
  if (pages.empty()) return {};

  int length = 0;
  for (const vprinter::Page& page : pages) length += page.Length() + kCutGap;
  // The loop added a gap after the last page too, so one is taken off: pages of 100 and 50 rows
  // give 100 + 16 + 50 = 166 rows, with the second page starting at row 116 and the dashes at row
  // 108.
  length = std::min(length - kCutGap, kLongestPicture);
  vprinter::Page paper(widthDots, kLongestPicture);
  paper.Advance(length);
  const std::vector<std::uint8_t> dashes = DashedRow(paper);
  int top = 0;
  for (std::size_t i = 0; i < pages.size() && top < length; ++i) {
    for (int y = 0; y < pages[i].Length() && top + y < length; ++y) {
      paper.LayRow(pages[i].Row(y), pages[i].Width(), 0, top + y);
    }
    top += pages[i].Length();
    if (i + 1 < pages.size() && top + kCutGap / 2 < length) paper.LayRow(dashes.data(), widthDots, 0, top + kCutGap / 2);
    top += kCutGap;
  }
  return vprinter::EncodePng(paper);
}

JobRecordings::JobRecordings(RecordingLimits limits) : limits_(limits) {}

// The pointer is into the printer's vector: it holds only until a recording is added or erased
// there, and only while the lock is held.
JobRecordings::Recording* JobRecordings::Find(int printerId, int jobId) {
  const auto printer = printers_.find(printerId);
  if (printer == printers_.end()) return nullptr;
  // The job being printed is the newest: look from the back.
  for (auto it = printer->second.rbegin(); it != printer->second.rend(); ++it) {
    if (it->jobId == jobId) return &*it;
  }
  return nullptr;
}

std::size_t JobRecordings::Size(const Recording& recording) const {
  return recording.bytes.size() + (recording.picture ? recording.picture->size() : 0);
}

void JobRecordings::Append(int printerId, int jobId, const void* data, std::size_t length) {
  std::lock_guard lock(mutex_);
  Recording* recording = Find(printerId, jobId);
  if (recording == nullptr) {
    Recordings& jobs = printers_[printerId];
    // The old recording goes before the new one is added, so the printer stays within its limit.
    // With a limit of zero the newest job is still kept.
    if (jobs.size() >= limits_.jobsPerPrinter && !jobs.empty()) {
      total_ -= Size(jobs.front());
      jobs.erase(jobs.begin());
    }
    jobs.push_back(Recording{jobId, nextOrder_++, {}, false, nullptr, 0});
    recording = &jobs.back();
  }
  // The inner min keeps this unsigned subtraction from wrapping. With a limit of 1000 and 900
  // bytes held, a piece of 300 adds 100 and marks the recording truncated.
  const std::size_t room = limits_.bytesPerJob - std::min(limits_.bytesPerJob, recording->bytes.size());
  const std::size_t kept = std::min(room, length);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  recording->bytes.insert(recording->bytes.end(), bytes, bytes + kept);
  recording->truncated = recording->truncated || kept < length;
  total_ += kept;
  EvictBeyondTotal();
}

void JobRecordings::StartAgain(int printerId, int jobId) {
  std::lock_guard lock(mutex_);
  Recording* recording = Find(printerId, jobId);
  if (recording == nullptr) return;
  // Subtracted before clearing, while Size still sees the old bytes and picture. The recording
  // keeps its place and order, so a repeated job does not become newer.
  total_ -= Size(*recording);
  recording->bytes.clear();
  recording->truncated = false;
  recording->picture = nullptr;
}

void JobRecordings::EvictBeyondTotal() {
  while (total_ > limits_.totalBytes) {
    Recordings* oldest = nullptr;
    for (auto& [printerId, jobs] : printers_) {
      // New recordings go to the back with a rising order, so each printer's front is its oldest
      // and comparing the fronts finds the oldest of all.
      if (!jobs.empty() && (oldest == nullptr || jobs.front().order < oldest->front().order)) oldest = &jobs;
    }
    if (oldest == nullptr) return;
    total_ -= Size(oldest->front());
    oldest->erase(oldest->begin());
  }
}

std::vector<RecordedJob> JobRecordings::Recent(int printerId) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedJob> out;
  const auto printer = printers_.find(printerId);
  if (printer == printers_.end()) return out;
  for (auto it = printer->second.rbegin(); it != printer->second.rend(); ++it) {
    out.push_back({it->jobId, it->bytes.size(), it->truncated});
  }
  return out;
}

std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> JobRecordings::Picture(int printerId, int jobId,
                                                                                      int widthDots, bool jobEnded) {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(mutex_);
    Recording* recording = Find(printerId, jobId);
    if (recording == nullptr) return std::nullopt;
    if (recording->picture && recording->pictureWidth == widthDots) return recording->picture;
    bytes = recording->bytes;
  }
  // Drawn without the lock: job threads keep appending meanwhile.
  auto picture = std::make_shared<const std::vector<std::uint8_t>>(DrawPaper(bytes, widthDots));
  if (picture->empty()) return std::nullopt;
  if (jobEnded) {
    std::lock_guard lock(mutex_);
    // Looked up again because the recording may have been evicted while drawing. If another client
    // has stored a picture meanwhile, that one stays and its size is not counted twice.
    if (Recording* recording = Find(printerId, jobId); recording != nullptr && !recording->picture) {
      recording->picture = picture;
      recording->pictureWidth = widthDots;
      total_ += picture->size();
      // This may evict the very recording just given its picture; the shared pointer keeps the
      // picture alive for the caller.
      EvictBeyondTotal();
    }
  }
  return picture;
}

std::size_t JobRecordings::TotalBytes() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace pelcor::app
