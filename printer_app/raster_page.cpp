#include "raster_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelcor::app {

namespace {

// Wider pages than this (65 cm at 203 dpi, 22 cm at 600 dpi) are not
// receipts; the limit keeps the column tables small.
constexpr unsigned kMaxPageWidth = 1u << 17;
constexpr unsigned kMaxResolution = 10000;
constexpr double kEdge = 1e-9;  // positions closer than this count as equal

// A header's enumerated field as the number the document holds: a document
// may hold any number there, which is no valid value of the enumeration.
template <typename Enum>
unsigned RawValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(unsigned));
  unsigned value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// How many colour components a colour space has, 0 for those not printed.
unsigned Components(unsigned space) {
  switch (space) {
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW:
    case CUPS_CSPACE_K:
      return 1;
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_ADOBERGB:
    case CUPS_CSPACE_CMY:
      return 3;
    case CUPS_CSPACE_CMYK:
      return 4;
    default:
      return 0;
  }
}

PageRefusal Malformed(std::string message) { return {PageFault::kMalformed, std::move(message)}; }
PageRefusal Unsupported(std::string message) { return {PageFault::kUnsupported, std::move(message)}; }

// Grey from red, green and blue (0.299, 0.587, 0.114 in 256ths).
std::uint8_t Luma(unsigned red, unsigned green, unsigned blue) {
  return static_cast<std::uint8_t>((red * 77u + green * 150u + blue * 29u + 128u) >> 8);
}

}  // namespace

std::optional<PageRefusal> CheckPageHeader(const cups_page_header2_t& header) {
  if (header.cupsWidth == 0 || header.cupsHeight == 0) return Malformed("A page of the document has no size.");
  if (header.HWResolution[0] == 0 || header.HWResolution[1] == 0 || header.HWResolution[0] > kMaxResolution ||
      header.HWResolution[1] > kMaxResolution) {
    return Malformed("A page of the document has no usable resolution.");
  }
  if (RawValue(header.cupsColorOrder) != CUPS_ORDER_CHUNKED) {
    return Unsupported("A page of the document keeps its colours in separate planes, which is not supported.");
  }
  const unsigned components = Components(RawValue(header.cupsColorSpace));
  if (components == 0) return Unsupported("A page of the document uses a colour space that is not supported.");
  const unsigned bits = header.cupsBitsPerColor;
  if (bits != 1 && bits != 8 && bits != 16) return Unsupported("A page of the document has an unsupported bit depth.");
  if (bits == 1 && components != 1) return Unsupported("One-bit colour pages are not supported.");
  if (header.cupsBitsPerPixel != bits * components) {
    return Malformed("A page header's bits per pixel do not match its colours.");
  }
  const std::uint64_t bytesPerLine = (std::uint64_t{header.cupsWidth} * header.cupsBitsPerPixel + 7) / 8;
  if (header.cupsBytesPerLine != bytesPerLine) return Malformed("A page header's bytes per line do not match its width.");
  if (header.cupsWidth > kMaxPageWidth || bytesPerLine > kMaxInputBytesPerRow) {
    return Unsupported("A page of the document is far wider than any receipt.");
  }
  return std::nullopt;
}

PagePlanResult PlanPage(const cups_page_header2_t& header, const RollGeometry& roll, PagePlacement placement) {
  const double pageXDpi = header.HWResolution[0];
  const double pageYDpi = header.HWResolution[1];
  PagePlan plan;
  if (placement == PagePlacement::kFit) {
    plan.xScale = static_cast<double>(roll.widthDots) / header.cupsWidth;
    // The same physical scale down the page as across it.
    plan.yScale = plan.xScale * (pageXDpi / roll.xDpi) * (roll.yDpi / pageYDpi);
  } else {
    plan.xScale = roll.xDpi / pageXDpi;
    plan.yScale = roll.yDpi / pageYDpi;
    plan.firstColumn = (roll.widthDots - header.cupsWidth * plan.xScale) / 2;
  }
  const double rows = std::ceil(header.cupsHeight * plan.yScale - kEdge);
  if (!(rows <= static_cast<double>(kMaxPrintedRows))) {
    return {std::nullopt, Unsupported("A page of the document would take more than 16 m of paper.")};
  }
  plan.rows = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rows));
  return {plan, std::nullopt};
}

PageConverter::PageConverter(const cups_page_header2_t& header, const RollGeometry& roll, const PagePlan& plan,
                             const DitherMatrix& dither, RowSink emit)
    : header_(header), roll_(roll), plan_(plan), dither_(dither), emit_(std::move(emit)) {
  // Each roll dot covers [start, end) of the page's columns, in page pixels;
  // its value is the average of the pixels it covers, each by its share.
  columns_.resize(roll_.widthDots);
  const double width = header_.cupsWidth;
  for (unsigned x = 0; x < roll_.widthDots; ++x) {
    const double start = std::max(0.0, (x - plan_.firstColumn) / plan_.xScale);
    const double end = std::min(width, (x + 1 - plan_.firstColumn) / plan_.xScale);
    if (end - start <= kEdge) continue;  // beside the page: white
    Footprint& column = columns_[x];
    column.weightStart = static_cast<std::uint32_t>(weights_.size());
    const auto first = static_cast<std::uint32_t>(std::floor(start));
    const auto last = std::min(header_.cupsWidth - 1, static_cast<unsigned>(std::ceil(end - kEdge)) - 1);
    column.first = first;
    column.count = last - first + 1;
    for (std::uint32_t p = first; p <= last; ++p) {
      const double share = std::min<double>(end, p + 1) - std::max<double>(start, p);
      weights_.push_back(static_cast<float>(std::max(0.0, share) / (end - start)));
    }
  }
  lightness_.assign(header_.cupsWidth, 255);
  across_.assign(roll_.widthDots, 255.0f);
  sum_.assign(roll_.widthDots, 0.0f);
  oneBit_.assign((roll_.widthDots + 7) / 8, 0);
}

void PageConverter::ToLightness(const std::uint8_t* row) {
  const unsigned width = header_.cupsWidth;
  const cups_cspace_t space = header_.cupsColorSpace;
  const bool inkSpace = space == CUPS_CSPACE_K;
  if (header_.cupsBitsPerColor == 1) {
    for (unsigned x = 0; x < width; ++x) {
      const bool set = (row[x / 8] & (0x80u >> (x % 8))) != 0;
      lightness_[x] = (set != inkSpace) ? 255 : 0;  // a set bit is ink in K, light in W
    }
    return;
  }
  const unsigned components = Components(space);
  const bool wide = header_.cupsBitsPerColor == 16;
  // A 16-bit sample arrives in the machine's byte order; its high byte is
  // all the printer's dots can show.
  auto sample = [&](unsigned x, unsigned c) -> unsigned {
    const std::size_t index = static_cast<std::size_t>(x) * components + c;
    if (!wide) return row[index];
    std::uint16_t value;
    std::memcpy(&value, row + index * 2, sizeof value);
    return value >> 8;
  };
  for (unsigned x = 0; x < width; ++x) {
    switch (space) {
      case CUPS_CSPACE_K:
        lightness_[x] = static_cast<std::uint8_t>(255 - sample(x, 0));
        break;
      case CUPS_CSPACE_W:
      case CUPS_CSPACE_SW:
        lightness_[x] = static_cast<std::uint8_t>(sample(x, 0));
        break;
      case CUPS_CSPACE_CMY:
        lightness_[x] = Luma(255 - sample(x, 0), 255 - sample(x, 1), 255 - sample(x, 2));
        break;
      case CUPS_CSPACE_CMYK:
        lightness_[x] = static_cast<std::uint8_t>(
            Luma(255 - sample(x, 0), 255 - sample(x, 1), 255 - sample(x, 2)) * (255 - sample(x, 3)) / 255);
        break;
      default:  // the red, green and blue spaces
        lightness_[x] = Luma(sample(x, 0), sample(x, 1), sample(x, 2));
        break;
    }
  }
}

void PageConverter::ResampleAcross() {
  for (unsigned x = 0; x < roll_.widthDots; ++x) {
    const Footprint& column = columns_[x];
    if (column.count == 0) {
      across_[x] = 255.0f;
      continue;
    }
    float value = 0;
    const float* weight = weights_.data() + column.weightStart;
    const std::uint8_t* pixel = lightness_.data() + column.first;
    for (std::uint32_t i = 0; i < column.count; ++i) value += weight[i] * pixel[i];
    across_[x] = value;
  }
}

void PageConverter::AddRow(const std::uint8_t* row) {
  if (emitted_ >= plan_.rows) return;
  // Runs of equal rows (margins, blank lines) are converted once.
  const std::size_t bytes = header_.cupsBytesPerLine;
  const bool sameAsBefore = previousInput_.size() == bytes && std::memcmp(previousInput_.data(), row, bytes) == 0;
  if (!sameAsBefore) {
    ToLightness(row);
    ResampleAcross();
    previousInput_.assign(row, row + bytes);
  }
  // This page row covers [start, end) of the roll's rows.
  const double start = static_cast<double>(inputRow_) * plan_.yScale;
  const double end = static_cast<double>(inputRow_ + 1) * plan_.yScale;
  ++inputRow_;
  AddToRows(start, end);
}

void PageConverter::AddToRows(double start, double end) {
  double position = std::max(start, static_cast<double>(emitted_));
  while (position < end - kEdge && emitted_ < plan_.rows) {
    const double rowEnd = static_cast<double>(emitted_ + 1);
    const double stop = std::min(end, rowEnd);
    const auto weight = static_cast<float>(stop - position);
    for (unsigned x = 0; x < roll_.widthDots; ++x) sum_[x] += weight * across_[x];
    sumWeight_ += weight;
    if (stop >= rowEnd - kEdge) EmitAccumulated(sumWeight_);
    position = stop;
  }
}

void PageConverter::EmitAccumulated(double weight) {
  std::fill(oneBit_.begin(), oneBit_.end(), 0);
  const unsigned char* thresholds = dither_[emitted_ & 15];
  for (unsigned x = 0; x < roll_.widthDots; ++x) {
    const double light = weight > 0 ? sum_[x] / weight : 255.0;
    const int darkness = 255 - static_cast<int>(std::lround(std::clamp(light, 0.0, 255.0)));
    // Thresholds scaled to 0..254, so that full ink always prints and white
    // never does, whatever the matrix holds.
    const int threshold = thresholds[x & 15] * 254 / 255;
    if (darkness > threshold) oneBit_[x / 8] = static_cast<std::uint8_t>(oneBit_[x / 8] | (0x80u >> (x % 8)));
  }
  emit_(oneBit_.data());
  ++emitted_;
  std::fill(sum_.begin(), sum_.end(), 0.0f);
  sumWeight_ = 0;
}

void PageConverter::Finish() {
  if (sumWeight_ > 0 && emitted_ < plan_.rows) EmitAccumulated(sumWeight_);
  while (emitted_ < plan_.rows) EmitAccumulated(0);
}

}  // namespace pelcor::app
