#pragma once

// The ESC/POS side of a print job, free of PAPPL: a page's one-bit rows and
// where its printed part starts and ends, the GS v 0 bands that carry it, and
// the short commands sent around pages and jobs (cut, cash drawer, density).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelcor::app {

using Bytes = std::vector<std::uint8_t>;

// Rows in one band: the printer buffers a band before printing it, and 24
// rows (3 mm at 203 dpi) keeps that buffer small on every model.
inline constexpr std::size_t kBandRows = 24;

// One page as packed one-bit rows (most significant bit first, 1 = black),
// the form in which PAPPL hands over each dithered line.
class PageRows {
 public:
  explicit PageRows(std::size_t bytesPerRow) : bytesPerRow_(bytesPerRow) {}

  void Add(const std::uint8_t* row);
  std::size_t BytesPerRow() const { return bytesPerRow_; }
  std::size_t RowCount() const { return bytesPerRow_ == 0 ? 0 : bits_.size() / bytesPerRow_; }
  const std::uint8_t* Row(std::size_t index) const { return bits_.data() + index * bytesPerRow_; }
  bool RowIsBlank(std::size_t index) const;

 private:
  std::size_t bytesPerRow_;
  std::vector<std::uint8_t> bits_;
};

// The rows of a page that go to paper: a receipt ends where its content
// ends, so the blank tail is dropped; blank rows above the content are kept
// up to keptLeadingRows (the top margin). A blank page prints nothing.
struct PrintedRows {
  std::size_t first = 0;
  std::size_t count = 0;
};
PrintedRows FindPrintedRows(const PageRows& page, std::size_t keptLeadingRows);

// rows[first, first+count) as GS v 0 commands of at most bandRows rows
// each, appended to out, by the library's raster encoder: full-width bands,
// or compact (white rows fed, each band as wide as its ink at a left margin
// put back to 0; the same paper in fewer bytes). Rows wider than the
// command can carry (65535 bytes) are not possible at these page widths;
// they give false.
bool AppendBands(const PageRows& page, PrintedRows rows, std::size_t bandRows, Bytes& out, bool compact = false);

// GS V 66 0: feed to the cutter, then cut.
Bytes CutCommand();
// ESC p 0: the pulse on drawer kick-out pin 2 that opens the cash drawer,
// 50 ms on and 500 ms off unless the server was started with
// -o drawer-pulse=ON,OFF (SetDrawerPulse, once at start).
Bytes DrawerKickCommand();
void SetDrawerPulse(int onMs, int offMs);
// ESC @: back to the power-on settings before a job.
Bytes InitializeCommand();

// The printer's four density steps (ESC FD d, d = 0..3) from a darkness of
// 0..100 (values outside are clamped).
int DensityStep(int darkness);
Bytes DensityCommand(int step);

// When the cash drawer opens: the vendor option "cash-drawer".
enum class DrawerMoment { kNone, kBefore, kAfter };
std::optional<DrawerMoment> ParseDrawerMoment(std::string_view text);

// Where the cutter cuts: the vendor option "cut-after".
enum class CutMoment { kNone, kJob, kPage };
std::optional<CutMoment> ParseCutMoment(std::string_view text);
// A job that asks for finishings "trim" is cut even when the printer's
// setting is "none"; otherwise the setting decides.
CutMoment EffectiveCut(CutMoment setting, bool trimRequested);

}  // namespace pelcor::app
