#pragma once

// A page of a PWG or Apple raster document made into the printer's dots,
// free of PAPPL: which page headers can be printed at all, how a page of any
// size and resolution lands on the roll (fitted to its width, or at its own
// size and clipped), and the streaming conversion of its rows, whatever
// their colour space, into dithered one-bit rows of the roll's width.
//
// Nothing here trusts the header: a page is checked before anything is
// allocated for it, a row is only ever read and written within the widths
// checked, and the paper a page would take is bounded.
#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelcor::app {

// Why a page cannot be printed; the job ends with the matching reason.
enum class PageFault {
  kMalformed,    // the header contradicts itself (document-format-error)
  kUnsupported,  // a valid page of a kind this printer cannot print (document-unprintable-error)
};

struct PageRefusal {
  PageFault fault;
  std::string message;
};

// The longest page printed: 16 m of paper at 203 dpi. A receipt is rarely a
// metre; a page that would scale to more is refused rather than fed out.
inline constexpr std::uint64_t kMaxPrintedRows = 131072;
// The widest row read from a document (a 2 m wide page at 600 dpi in 16-bit
// colour), which bounds the memory one row takes.
inline constexpr unsigned kMaxInputBytesPerRow = 1u << 20;

// How a page larger or smaller than the roll is placed: kFit scales it so
// that its width is the roll's width; kActualSize prints it at its own
// resolution's size, centred, clipped where it is wider than the roll.
enum class PagePlacement { kFit, kActualSize };

// The roll: printable width in dots and the printer's resolution.
struct RollGeometry {
  unsigned widthDots = 0;
  unsigned xDpi = 0;
  unsigned yDpi = 0;
};

// Empty when the page can be printed; else why not.
std::optional<PageRefusal> CheckPageHeader(const cups_page_header2_t& header);

// The page's size on the roll, in dots: where its first column lands and
// how many columns and rows it takes.
struct PagePlan {
  double xScale = 1;      // roll dots per page pixel, across
  double yScale = 1;      // roll rows per page row
  double firstColumn = 0; // the page's left edge in roll dots (negative: clipped)
  std::uint64_t rows = 0; // rows printed
};

// The plan for a checked page, or why it cannot go to paper (it would be
// longer than kMaxPrintedRows).
struct PagePlanResult {
  std::optional<PagePlan> plan;
  std::optional<PageRefusal> refusal;
};
PagePlanResult PlanPage(const cups_page_header2_t& header, const RollGeometry& roll, PagePlacement placement);

// Decides whether a dot is black: PAPPL's 16 x 16 dither matrices (values
// 0..255), one per printer.
using DitherMatrix = unsigned char[16][16];

// Takes a checked page's rows in order, as the document has them, and hands
// out each finished one-bit row of the roll's width (most significant bit
// first, 1 = black) to `emit`. Grey levels are dithered with the matrix;
// colour becomes its lightness.
class PageConverter {
 public:
  using RowSink = std::function<void(const std::uint8_t* oneBitRow)>;

  PageConverter(const cups_page_header2_t& header, const RollGeometry& roll, const PagePlan& plan,
                const DitherMatrix& dither, RowSink emit);

  // One row of the page: header.cupsBytesPerLine bytes.
  void AddRow(const std::uint8_t* row);
  // The rows still owed: after the last input row, and for pages whose rows
  // ran short (they end in white).
  void Finish();
  std::uint64_t RowsEmitted() const { return emitted_; }

 private:
  void ToLightness(const std::uint8_t* row);
  void ResampleAcross();
  void AddToRows(double weightStart, double weightEnd);
  void EmitAccumulated(double weight);

  // A roll dot's share of the page's columns: [first, first+count) with
  // their weights.
  struct Footprint {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t weightStart = 0;  // index into weights_
  };

  cups_page_header2_t header_;
  RollGeometry roll_;
  PagePlan plan_;
  const DitherMatrix& dither_;
  RowSink emit_;
  std::vector<Footprint> columns_;   // one per roll dot; count 0 = blank (outside the page)
  std::vector<float> weights_;
  std::vector<std::uint8_t> lightness_;  // the current input row, 0 black .. 255 white
  std::vector<std::uint8_t> previousInput_;
  std::vector<float> across_;        // the current input row resampled to the roll's width
  std::vector<float> sum_;           // the output row being gathered
  double sumWeight_ = 0;
  std::vector<std::uint8_t> oneBit_;
  std::uint64_t inputRow_ = 0;
  std::uint64_t emitted_ = 0;
};

}  // namespace pelcor::app
