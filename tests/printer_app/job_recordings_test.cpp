// The recordings behind the web interface's receipt pictures: what they
// keep within their limits, and the paper the virtual printer draws from
// the bytes.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "escpos_bytes.h"
#include "job_recordings.h"
#include "raster/decoders/open_decoder.h"

namespace pelcor::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<int> Ids(const std::vector<RecordedJob>& jobs) {
  std::vector<int> ids;
  for (const RecordedJob& job : jobs) ids.push_back(job.jobId);
  return ids;
}

TEST(JobRecordingsTest, KeepsAtMostTheJobsAndBytesItMay) {
  JobRecordings recordings({/*bytesPerJob=*/10, /*jobsPerPrinter=*/2, /*totalBytes=*/25});
  const Bytes six(6, 'x');
  recordings.Append(1, 7, six.data(), six.size());
  recordings.Append(1, 7, six.data(), six.size());
  ASSERT_EQ(recordings.Recent(1).size(), 1u);
  EXPECT_EQ(recordings.Recent(1)[0].bytes, 10u);
  EXPECT_TRUE(recordings.Recent(1)[0].truncated);

  recordings.Append(1, 8, six.data(), six.size());
  recordings.Append(1, 9, six.data(), six.size());
  EXPECT_EQ(Ids(recordings.Recent(1)), (std::vector<int>{9, 8}));
  EXPECT_FALSE(recordings.Recent(1)[0].truncated);
  EXPECT_EQ(recordings.TotalBytes(), 12u);

  // Another printer's jobs push the oldest job of all out once the total
  // would pass its limit.
  recordings.Append(2, 1, six.data(), six.size());
  recordings.Append(2, 1, six.data(), 4);
  EXPECT_EQ(recordings.TotalBytes(), 22u);
  recordings.Append(2, 2, six.data(), six.size());
  EXPECT_LE(recordings.TotalBytes(), 25u);
  EXPECT_EQ(Ids(recordings.Recent(1)), (std::vector<int>{9}));
  EXPECT_EQ(Ids(recordings.Recent(2)), (std::vector<int>{2, 1}));
  EXPECT_TRUE(recordings.Recent(3).empty());
}

// GS v 0: a raster of `rows` rows, two bytes (16 dots) wide.
Bytes Raster(const std::vector<std::array<std::uint8_t, 2>>& rows) {
  using namespace escpos;
  Bytes bytes = {kGs, gs::kRasterImage, '0', 0, 2, 0, static_cast<std::uint8_t>(rows.size()), 0};
  for (const auto& row : rows) bytes.insert(bytes.end(), row.begin(), row.end());
  return bytes;
}

Bytes Cut() { return {escpos::kGs, escpos::gs::kCut, escpos::gs::kCutPartialAfterFeed, 0}; }

// The picture as rows of '#' (ink) and '.' (paper), first `columns` dots.
std::vector<std::string> Rows(const Bytes& png, int columns) {
  const fs::path file = fs::temp_directory_path() / ("recording-" + std::to_string(getpid()) + ".png");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  auto decoder = raster::OpenDecoder(file.c_str(), raster::PictureFormat::Detect);
  std::vector<std::string> rows;
  if (decoder) {
    decoder->AskForFourByteRows();
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(decoder->Width()) * 4);
    for (int y = 0; y < decoder->Height() && decoder->NextRow(bgra.data()); ++y) {
      std::string row;
      for (int x = 0; x < columns; ++x) row += bgra[static_cast<std::size_t>(x) * 4] < 128 ? '#' : '.';
      rows.push_back(row);
    }
  }
  fs::remove(file);
  return rows;
}

// A job sent again from its start keeps only what it sent the last time.
TEST(JobRecordingsTest, AJobSentAgainKeepsOnlyItsLastCopy) {
  JobRecordings recordings;
  const std::vector<std::uint8_t> cutShort(3000, 'a');
  const std::vector<std::uint8_t> whole(5000, 'b');
  recordings.Append(1, 7, cutShort.data(), cutShort.size());
  recordings.StartAgain(1, 7);
  recordings.Append(1, 7, whole.data(), whole.size());
  const std::vector<RecordedJob> recent = recordings.Recent(1);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].bytes, whole.size());
  EXPECT_EQ(recordings.TotalBytes(), whole.size());
  recordings.StartAgain(1, 8);  // a job not recorded yet: nothing to drop
  EXPECT_EQ(recordings.TotalBytes(), whole.size());
}

TEST(JobRecordingsTest, DrawsThePaperWithADashedLineAtEachCut) {
  Bytes job = Raster({{0xF0, 0x0F}, {0x81, 0x81}});
  const Bytes cut = Cut();
  job.insert(job.end(), cut.begin(), cut.end());
  const Bytes second = Raster({{0xFF, 0xFF}});
  job.insert(job.end(), second.begin(), second.end());
  job.insert(job.end(), cut.begin(), cut.end());

  const std::vector<std::string> rows = Rows(DrawPaper(job, 384), 24);
  // Two rows, the gap of sixteen, one row: GS V B 0 adds no feed of its own.
  ASSERT_EQ(rows.size(), 2u + 16u + 1u);
  EXPECT_EQ(rows[0], "####........####........");
  EXPECT_EQ(rows[1], "#......##......#........");
  // Amid the gap, one dashed row across; then the second page.
  const auto dashes = std::find(rows.begin() + 2, rows.end(), "########........########");
  ASSERT_NE(dashes, rows.end());
  const auto secondPage = std::find(dashes + 1, rows.end(), "################........");
  ASSERT_NE(secondPage, rows.end());
  EXPECT_EQ(secondPage - dashes, 8);
  EXPECT_TRUE(DrawPaper({escpos::kDle, escpos::dle::kTransmitStatus, 1}, 576).empty());
}

TEST(JobRecordingsTest, PicturesComeFromTheRecordedBytesAndAreKeptOnceTheJobEnded) {
  JobRecordings recordings;
  const Bytes job = Raster({{0xAA, 0x55}});
  recordings.Append(3, 11, job.data(), job.size());
  EXPECT_FALSE(recordings.Picture(3, 12, 576, true));
  EXPECT_FALSE(recordings.Picture(4, 11, 576, true));

  const auto whilePrinting = recordings.Picture(3, 11, 576, false);
  ASSERT_TRUE(whilePrinting);
  EXPECT_EQ(Rows(**whilePrinting, 16).at(0), "#.#.#.#..#.#.#.#");
  EXPECT_NE(*recordings.Picture(3, 11, 576, false), *whilePrinting);  // drawn again: the job may go on

  const auto ended = recordings.Picture(3, 11, 576, true);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*recordings.Picture(3, 11, 576, true), *ended);  // the same drawing, kept
  EXPECT_EQ(**ended, **whilePrinting);
}

}  // namespace
}  // namespace pelcor::app
