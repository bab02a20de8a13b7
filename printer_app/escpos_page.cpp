/*
 * Turns a page's one-bit rows into the bytes an ESC/POS printer takes and builds the short
 * commands sent around them. Rows gather one by one in PageRows, FindPrintedRows picks the span
 * worth printing, and AppendBands encodes that span onto the end of the caller's buffer. The
 * command builders hold no state except the drawer pulse, whose two times are shared by the job
 * threads.
 */
#include "escpos_page.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "escpos_bytes.h"
#include "escpos_commands.h"
#include "pelcor.h"

namespace pelcor::app {

namespace {

// The widest row and the tallest band a raster command's 16-bit fields carry.
constexpr std::size_t kFieldLimit = 65535;

}  // namespace

void PageRows::Add(const std::uint8_t* row) { bits_.insert(bits_.end(), row, row + bytesPerRow_); }

bool PageRows::RowIsBlank(std::size_t index) const {
  const std::uint8_t* row = Row(index);
  return std::all_of(row, row + bytesPerRow_, [](std::uint8_t b) { return b == 0; });
}

PrintedRows FindPrintedRows(const PageRows& page, std::size_t keptLeadingRows) {
  const std::size_t total = page.RowCount();
  std::size_t firstInk = 0;
  while (firstInk < total && page.RowIsBlank(firstInk)) ++firstInk;
  // With no ink at all the count stays 0, so the page adds nothing to the job.
  if (firstInk == total) return {};
  std::size_t end = total;
  while (end > firstInk && page.RowIsBlank(end - 1)) --end;
  // The min keeps the unsigned subtraction from wrapping: ink at row 40 with 16 kept rows starts
  // at 24, while ink at row 10 starts at 0.
  const std::size_t first = firstInk - std::min(firstInk, keptLeadingRows);
  return {first, end - first};
}

bool AppendBands(const PageRows& page, PrintedRows rows, std::size_t bandRows, Bytes& out, bool compact) {
  const std::size_t width = page.BytesPerRow();
  if (width == 0 || width > kFieldLimit || bandRows == 0 || bandRows > kFieldLimit) return false;
  if (rows.count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  const ZqRasterOptions options{static_cast<std::int32_t>(bandRows), compact ? 1 : 0};
  // An empty span never asks the page for a row pointer, since rows.first may not exist there.
  const std::uint8_t* first = rows.count == 0 ? nullptr : page.Row(rows.first);
  const auto rowCount = static_cast<std::int32_t>(rows.count);
  // The encoder runs twice with the same arguments: without a buffer it only reports the size,
  // then it fills exactly that many bytes behind what out already holds.
  const std::int32_t size =
      ZqEncodeRaster(first, static_cast<std::int32_t>(width), rowCount, &options, nullptr, 0);
  if (size < 0) return false;
  const std::size_t before = out.size();
  out.resize(before + static_cast<std::size_t>(size));
  return ZqEncodeRaster(first, static_cast<std::int32_t>(width), rowCount, &options, out.data() + before,
                        static_cast<std::size_t>(size)) == size;
}

Bytes CutCommand() { return escpos::AsBytes(escpos::CutCommand()); }
namespace {
// Set once at start, read by every job's thread.
std::atomic<int> drawerOnMs{escpos::kDefaultDrawerPulse.onMs};
std::atomic<int> drawerOffMs{escpos::kDefaultDrawerPulse.offMs};
}  // namespace

// The two stores are separate, so a job reading between them would pair an old time with a new
// one; hence the call belongs before any job runs.
void SetDrawerPulse(int onMs, int offMs) {
  drawerOnMs.store(onMs);
  drawerOffMs.store(offMs);
}

Bytes DrawerKickCommand() {
  const escpos::DrawerPulse pulse{escpos::kDefaultDrawerPulse.pin, drawerOnMs.load(), drawerOffMs.load()};
  return escpos::AsBytes(escpos::DrawerPulseCommand(pulse));
}
Bytes InitializeCommand() { return escpos::AsBytes(escpos::InitializeCommand()); }

int DensityStep(int darkness) {
  const int clamped = std::clamp(darkness, 0, 100);
  // Each step spans 25 points: 0 to 24 gives 0, 50 gives 2, and 100 would give 4, which the min
  // brings back to 3.
  return std::min(3, clamped * 4 / 100);
}

Bytes DensityCommand(int step) {
  return escpos::AsBytes(escpos::DensityCommand(static_cast<std::uint8_t>(std::clamp(step, 0, escpos::kDensitySteps - 1))));
}

// The match is exact, including case; the caller picks the default when nothing matches.
std::optional<DrawerMoment> ParseDrawerMoment(std::string_view text) {
  if (text == "none") return DrawerMoment::kNone;
  if (text == "before") return DrawerMoment::kBefore;
  if (text == "after") return DrawerMoment::kAfter;
  return std::nullopt;
}

std::optional<CutMoment> ParseCutMoment(std::string_view text) {
  if (text == "none") return CutMoment::kNone;
  if (text == "job") return CutMoment::kJob;
  if (text == "page") return CutMoment::kPage;
  return std::nullopt;
}

CutMoment EffectiveCut(CutMoment setting, bool trimRequested) {
  if (trimRequested && setting == CutMoment::kNone) return CutMoment::kJob;
  return setting;
}

}  // namespace pelcor::app
