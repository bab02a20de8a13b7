#pragma once

// The bytes each recent job sent to its printer, kept so that the web
// interface can show the paper as the virtual printer draws it. Memory is
// bounded three ways: a job keeps at most bytesPerJob (a receipt is a few
// KiB; a longer job shows its beginning), a printer its last jobsPerPrinter
// jobs, and all printers together at most totalBytes (oldest jobs go first).
// Thread-safe: job threads append while web clients read.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pelcor::app {

struct RecordingLimits {
  std::size_t bytesPerJob = std::size_t{4} << 20;
  std::size_t jobsPerPrinter = 5;
  std::size_t totalBytes = std::size_t{32} << 20;
};

struct RecordedJob {
  int jobId = 0;
  std::size_t bytes = 0;   // kept
  bool truncated = false;  // the job sent more than was kept
};

class JobRecordings {
 public:
  explicit JobRecordings(RecordingLimits limits = {});

  // Bytes on their way to the printer; a job's first bytes start its
  // recording (and may push the printer's oldest recording out).
  void Append(int printerId, int jobId, const void* data, std::size_t length);

  // The job is being sent again from its start: what it sent before is
  // dropped, so that its picture shows the copy the printer finished.
  void StartAgain(int printerId, int jobId);

  // The printer's recorded jobs, newest first.
  std::vector<RecordedJob> Recent(int printerId) const;

  // The job's paper as a PNG (one-bit grey, pages one below the other with
  // a dashed line at each cut), drawn by the virtual printer widthDots wide;
  // nullopt when the job is not recorded or put nothing on paper. Once the
  // job has ended its picture is drawn only once.
  std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> Picture(int printerId, int jobId, int widthDots,
                                                                         bool jobEnded);

  std::size_t TotalBytes() const;

 private:
  struct Recording {
    int jobId = 0;
    std::uint64_t order = 0;  // across all printers, for the total's eviction
    std::vector<std::uint8_t> bytes;
    bool truncated = false;
    std::shared_ptr<const std::vector<std::uint8_t>> picture;  // once drawn after the job ended
    int pictureWidth = 0;
  };
  using Recordings = std::vector<Recording>;  // oldest first

  Recording* Find(int printerId, int jobId);
  std::size_t Size(const Recording& recording) const;
  void EvictBeyondTotal();

  RecordingLimits limits_;
  mutable std::mutex mutex_;
  std::map<int, Recordings> printers_;
  std::uint64_t nextOrder_ = 0;
  std::size_t total_ = 0;
};

// The virtual printer's drawing of an ESC/POS stream, as described for
// JobRecordings::Picture; empty when nothing reached the paper.
std::vector<std::uint8_t> DrawPaper(const std::vector<std::uint8_t>& bytes, int widthDots);

}  // namespace pelcor::app
