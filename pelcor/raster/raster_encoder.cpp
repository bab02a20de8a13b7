#include "raster/raster_encoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "escpos_bytes.h"
#include "escpos_commands.h"

namespace pelcor::raster {

namespace {

using escpos::kEsc;
using escpos::kGs;
namespace esc = escpos::esc;
namespace gs = escpos::gs;

constexpr std::size_t kHeaderBytes = escpos::RasterHeader(0, 0).size();  // GS v 0 m xL xH yL yH
constexpr std::size_t kMarginBytes = 4;  // GS L nL nH
constexpr std::size_t kFeedBytes = 3;    // ESC J n
constexpr std::size_t kLongestFeed = 255;
// GS L counts dots in 16 bits: a band cannot start further right.
constexpr std::size_t kFurthestMarginByte = kRasterFieldLimit / 8;

std::uint8_t Low(std::size_t n) { return static_cast<std::uint8_t>(n & 0xFF); }
std::uint8_t High(std::size_t n) { return static_cast<std::uint8_t>((n >> 8) & 0xFF); }

std::size_t FeedCost(std::size_t rows) { return kFeedBytes * ((rows + kLongestFeed - 1) / kLongestFeed); }

// One GS v 0 command: rows [firstRow, firstRow + rowCount) from byte
// firstByte, widthBytes wide, after feedBefore rows fed blank.
struct Band {
  std::size_t firstRow = 0;
  std::size_t rowCount = 0;
  std::size_t firstByte = 0;
  std::size_t widthBytes = 0;
  std::size_t feedBefore = 0;
};

struct Plan {
  std::vector<Band> bands;
  std::size_t feedAfter = 0;
};

// The caller's rows and the fill rows after them, as one sequence.
class RowSource {
 public:
  RowSource(const RasterRows& rows, std::size_t bandHeight) : rows_(rows) {
    total_ = rows.count;
    if (rows.fillRow != nullptr && bandHeight > 0 && rows.count % bandHeight != 0) {
      total_ += bandHeight - rows.count % bandHeight;
    }
  }
  std::size_t Total() const { return total_; }
  std::size_t BytesPerRow() const { return rows_.bytesPerRow; }
  const std::uint8_t* Row(std::size_t index) const {
    return index < rows_.count ? rows_.bits + index * rows_.bytesPerRow : rows_.fillRow;
  }
  // Whether rows [first, first + count) lie one after the other in the
  // caller's memory, so that they go out from where they are.
  bool Contiguous(std::size_t first, std::size_t count) const { return first + count <= rows_.count; }

 private:
  const RasterRows& rows_;
  std::size_t total_ = 0;
};

// The bytes of a row that hold ink: [first, end), empty for a white row.
struct InkSpan {
  std::size_t first = 0;
  std::size_t end = 0;
  bool Empty() const { return first >= end; }
  std::size_t Width() const { return end - first; }
};

InkSpan InkOf(const std::uint8_t* row, std::size_t bytes) {
  std::size_t first = 0;
  while (first < bytes && row[first] == 0) ++first;
  if (first == bytes) return {};
  std::size_t end = bytes;
  while (row[end - 1] == 0) --end;
  return {std::min(first, kFurthestMarginByte), end};
}

std::size_t RowCap(std::size_t bandHeight) { return bandHeight == 0 ? kRasterFieldLimit : bandHeight; }

Plan PlanPlain(const RowSource& source, std::size_t bandHeight) {
  Plan plan;
  const std::size_t cap = RowCap(bandHeight);
  for (std::size_t first = 0; first < source.Total(); first += cap) {
    plan.bands.push_back({first, std::min(cap, source.Total() - first), 0, source.BytesPerRow(), 0});
  }
  return plan;
}

// Greedy: a row joins the open band when widening the band for it costs
// no more than a band of its own would; a white run stays inside a band
// when its zero bytes cost no more than a feed and a new header. Trying
// every split (dynamic programming) saves a few percent more on text, at
// the price of much more code.
class CompactPlanner {
 public:
  CompactPlanner(const RowSource& source, std::size_t bandHeight)
      : source_(source), cap_(RowCap(bandHeight)) {}

  Plan Make() {
    std::size_t row = 0;
    while (row < source_.Total()) {
      const InkSpan ink = InkOf(source_.Row(row), source_.BytesPerRow());
      row = ink.Empty() ? WhiteRun(row) : InkRow(row, ink);
    }
    Close();
    plan_.feedAfter = pendingFeed_;
    return std::move(plan_);
  }

 private:
  std::size_t WhiteRun(std::size_t first) {
    std::size_t end = first + 1;
    while (end < source_.Total() && InkOf(source_.Row(end), source_.BytesPerRow()).Empty()) ++end;
    const std::size_t run = end - first;
    const bool inkFollows = end < source_.Total();
    if (open_ && inkFollows && open_->rowCount + run <= cap_ &&
        run * open_->widthBytes <= FeedCost(run) + kHeaderBytes) {
      open_->rowCount += run;
    } else {
      Close();
      pendingFeed_ += run;
    }
    return end;
  }

  std::size_t InkRow(std::size_t row, InkSpan ink) {
    if (open_ && open_->rowCount < cap_) {
      const std::size_t first = std::min(open_->firstByte, ink.first);
      const std::size_t end = std::max(open_->firstByte + open_->widthBytes, ink.end);
      const std::size_t widened = (open_->rowCount + 1) * (end - first) - open_->rowCount * open_->widthBytes;
      const std::size_t ownBand = kHeaderBytes + (ink.first != open_->firstByte ? kMarginBytes : 0) + ink.Width();
      if (widened <= ownBand) {
        open_->firstByte = first;
        open_->widthBytes = end - first;
        ++open_->rowCount;
        return row + 1;
      }
    }
    Close();
    open_ = Band{row, 1, ink.first, ink.Width(), pendingFeed_};
    pendingFeed_ = 0;
    return row + 1;
  }

  void Close() {
    if (open_) plan_.bands.push_back(*open_);
    open_.reset();
  }

  const RowSource& source_;
  const std::size_t cap_;
  Plan plan_;
  std::optional<Band> open_;
  std::size_t pendingFeed_ = 0;
};

std::uint64_t PlanSize(const Plan& plan) {
  std::uint64_t size = FeedCost(plan.feedAfter);
  std::size_t margin = 0;
  for (const Band& band : plan.bands) {
    size += FeedCost(band.feedBefore) + kHeaderBytes +
            static_cast<std::uint64_t>(band.rowCount) * static_cast<std::uint64_t>(band.widthBytes);
    if (band.firstByte != margin) size += kMarginBytes;
    margin = band.firstByte;
  }
  if (margin != 0) size += kMarginBytes;
  return size;
}

// The compact plan, unless it saves nothing: then the plain one, which
// leaves the printer's margin alone.
Plan ChoosePlan(const RowSource& source, const RasterEncoding& encoding) {
  Plan plain = PlanPlain(source, encoding.bandHeight);
  if (!encoding.compact) return plain;
  Plan compact = CompactPlanner(source, encoding.bandHeight).Make();
  return PlanSize(compact) < PlanSize(plain) ? std::move(compact) : std::move(plain);
}

class Emitter {
 public:
  Emitter(const RowSource& source, const ByteSink& sink) : source_(source), sink_(sink) {}

  bool Run(const Plan& plan) {
    for (const Band& band : plan.bands) {
      if (!Feed(band.feedBefore) || !Margin(band.firstByte) || !Command(band)) return false;
    }
    return Margin(0) && Feed(plan.feedAfter);
  }

 private:
  bool Feed(std::size_t rows) {
    while (rows > 0) {
      const std::size_t step = std::min(rows, kLongestFeed);
      const std::array<std::uint8_t, kFeedBytes> feed = {kEsc, esc::kFeedDots, static_cast<std::uint8_t>(step)};
      if (!sink_(feed.data(), feed.size())) return false;
      rows -= step;
    }
    return true;
  }

  bool Margin(std::size_t firstByte) {
    if (firstByte == margin_) return true;
    margin_ = firstByte;
    const std::size_t dots = firstByte * 8;
    const std::array<std::uint8_t, kMarginBytes> command = {kGs, gs::kLeftMargin, Low(dots), High(dots)};
    return sink_(command.data(), command.size());
  }

  bool Command(const Band& band) {
    const std::array<std::uint8_t, kHeaderBytes> header = escpos::RasterHeader(
        static_cast<std::uint16_t>(band.widthBytes), static_cast<std::uint16_t>(band.rowCount));
    if (!sink_(header.data(), header.size())) return false;
    const std::size_t dataBytes = band.widthBytes * band.rowCount;
    if (band.widthBytes == source_.BytesPerRow() && source_.Contiguous(band.firstRow, band.rowCount)) {
      return sink_(source_.Row(band.firstRow), dataBytes);
    }
    scratch_.resize(dataBytes);
    for (std::size_t r = 0; r < band.rowCount; ++r) {
      const std::uint8_t* from = source_.Row(band.firstRow + r) + band.firstByte;
      std::copy(from, from + band.widthBytes, scratch_.begin() + static_cast<std::ptrdiff_t>(r * band.widthBytes));
    }
    return sink_(scratch_.data(), dataBytes);
  }

  const RowSource& source_;
  const ByteSink& sink_;
  std::size_t margin_ = 0;
  std::vector<std::uint8_t> scratch_;  // reused band after band
};

}  // namespace

bool CanEncode(const RasterRows& rows, const RasterEncoding& encoding) {
  if (rows.bytesPerRow == 0 || rows.bytesPerRow > kRasterFieldLimit) return false;
  if (encoding.bandHeight > kRasterFieldLimit) return false;
  return rows.count == 0 || rows.bits != nullptr;
}

std::optional<std::uint64_t> EncodedRasterSize(const RasterRows& rows, const RasterEncoding& encoding) {
  if (!CanEncode(rows, encoding)) return std::nullopt;
  const RowSource source(rows, encoding.bandHeight);
  return PlanSize(ChoosePlan(source, encoding));
}

bool EncodeRaster(const RasterRows& rows, const RasterEncoding& encoding, const ByteSink& sink) {
  if (!CanEncode(rows, encoding)) return false;
  const RowSource source(rows, encoding.bandHeight);
  return Emitter(source, sink).Run(ChoosePlan(source, encoding));
}

}  // namespace pelcor::raster
