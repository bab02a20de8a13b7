/*
 * Turns one page of an opened PDF into a picture of black and white dots at a given width.
 * DrawPage measures the page from its crop box and rotation, refuses shapes and sizes beyond the
 * limits, and then has poppler draw it in grey strips that are handed on row by row as BGRA. The
 * shaping rules make dots of those rows, and the white rows at top and bottom are cut off at the
 * end. A failure travels as text in a reason, and an empty reason means success.
 */
#include "pdf/pdf_page.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "raster/picture_reading.h"
#include "raster/row_decoder.h"

namespace pelcor::pdf {

namespace {

// A page's size in points as it is shown: its crop box turned by its own
// rotation.
struct ShownSize {
  double width = 0;
  double height = 0;
};

ShownSize SizeOf(const poppler::page& page) {
  const poppler::rectf box = page.page_rect(poppler::crop_box);
  ShownSize size{std::fabs(box.width()), std::fabs(box.height())};
  const poppler::page::orientation_enum turn = page.orientation();
  // The box is measured before the page is turned, so a quarter turn either way swaps its sides:
  // 612 by 792 points becomes 792 by 612. A page upside down keeps both.
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(size.width, size.height);
  return size;
}

std::string PageName(int index) { return "page " + std::to_string(index + 1); }

std::string Metres(double rows) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", rows / 8000.0);
  return text;
}

// The rows the page takes at widthDots across, or the reason it cannot be
// drawn. Poppler makes a page as many pixels tall as its height at that
// resolution, rounded up (pdftoppm makes the same).
struct Measure {
  std::int64_t rows = 0;
  std::string reason;
};

Measure MeasurePage(const ShownSize& size, int index, int widthDots) {
  // Written as a negated "large enough" so that a NaN side is refused too. It also keeps zero out
  // of the divisions below.
  if (!(size.width >= 1.0 && size.height >= 1.0)) return {0, PageName(index) + " has no size"};
  if (size.height / size.width > kMaxAspect || size.width / size.height > kMaxAspect) {
    return {0, PageName(index) + " is " + std::to_string(std::llround(size.width)) + " by " +
                   std::to_string(std::llround(size.height)) + " points: no paper has that shape"};
  }
  // 612 by 792 points at 576 dots across is 745.4 rows, so 746. The small subtraction keeps a
  // quotient that should be whole, but came out a hair above, from gaining a row.
  const double rows = std::ceil(size.height * widthDots / size.width - 1e-6);
  // Compared as a double, before the value is narrowed: past this test the rows fit the int that
  // DrawPage casts them to.
  if (rows > static_cast<double>(kMaxPageRows)) {
    return {0, PageName(index) + " would be " + Metres(rows) + " m long on paper at " + std::to_string(widthDots) +
                   " dots across, more than the 10 m a page may take"};
  }
  if (rows * widthDots > static_cast<double>(kMaxPageDots)) {
    return {0, PageName(index) + " would have more than " + std::to_string(kMaxPageDots >> 20) +
                   " million dots at " + std::to_string(widthDots) + " dots across"};
  }
  return {std::max<std::int64_t>(1, static_cast<std::int64_t>(rows)), ""};
}

// Hands out the page's rows as grey BGRA pixels, drawing them a strip at a
// time: only one strip of grey exists at once.
class PageStrips final : public raster::RowDecoder {
 public:
  PageStrips(const poppler::page& page, double dotsPerInch, int widthDots, int rows, int stripRows)
      : page_(page), dotsPerInch_(dotsPerInch), stripRows_(stripRows) {
    width_ = widthDots;
    height_ = rows;
    renderer_.set_image_format(poppler::image::format_gray8);
    renderer_.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (row_ >= height_) return false;
    // Top and height start at 0, so row 0 draws the first strip. With 250 rows in strips of 100,
    // strips begin at rows 0, 100 and 200, the last 50 rows high.
    if (row_ >= stripTop_ + stripHeight_ && !DrawStrip()) return false;
    // Rows are stepped by the image's own bytes_per_row, which may be more than the width.
    const auto* grey =
        reinterpret_cast<const std::uint8_t*>(strip_.const_data()) +
        static_cast<std::size_t>(row_ - stripTop_) * static_cast<std::size_t>(strip_.bytes_per_row());
    for (int x = 0; x < width_; ++x) {
      bgra[4 * x + 0] = grey[x];
      bgra[4 * x + 1] = grey[x];
      bgra[4 * x + 2] = grey[x];
      bgra[4 * x + 3] = 255;
    }
    ++row_;
    return true;
  }

 private:
  bool DrawStrip() {
    stripTop_ = row_;
    stripHeight_ = std::min(stripRows_, height_ - row_);
    strip_ = renderer_.render_page(&page_, dotsPerInch_, dotsPerInch_, 0, stripTop_, width_, stripHeight_);
    // A strip smaller than asked for would make NextRow read past its end, so it counts as not
    // drawn.
    return strip_.is_valid() && strip_.format() == poppler::image::format_gray8 && strip_.width() >= width_ &&
           strip_.height() >= stripHeight_;
  }

  // Not owned: the page must outlive this decoder. DrawPage declares the page first, so it is
  // destroyed last.
  const poppler::page& page_;
  double dotsPerInch_;
  int stripRows_;
  poppler::page_renderer renderer_;
  poppler::image strip_;
  int stripTop_ = 0;
  int stripHeight_ = 0;
  int row_ = 0;
};

bool RowIsWhite(const raster::Picture& dots, int y) {
  const std::uint8_t* row = dots.Row(y);
  return std::all_of(row, row + dots.BytesPerRow(), [](std::uint8_t b) { return b == 0; });
}

raster::Picture Trimmed(const raster::Picture& dots) {
  int top = 0;
  while (top < dots.Height() && RowIsWhite(dots, top)) ++top;
  // On a white page top has already reached the height, so bottom stays there too and the trimmed
  // picture has height 0.
  int bottom = dots.Height();
  while (bottom > top && RowIsWhite(dots, bottom - 1)) --bottom;
  raster::Picture trimmed(dots.Width(), bottom - top);
  if (bottom > top) std::memcpy(trimmed.Row(0), dots.Row(top), dots.BytesPerRow() * (bottom - top));
  return trimmed;  // outside it, paper is white
}

}  // namespace

DrawnPage DrawPage(const PdfDocument& document, int index, int widthDots, const raster::ShapingOptions& shaping,
                   int stripRows) {
  SilencePoppler();
  // Dropped unread, so that a complaint from earlier work is not given as the reason this page
  // failed.
  TakePopplerComplaint();
  if (index < 0 || index >= document.PageCount()) return {{}, PageName(index) + " is not in the document"};
  if (widthDots < 1 || widthDots > raster::kMaxPictureWidth) return {{}, "the width is out of range"};
  const std::unique_ptr<poppler::page> page(document.Poppler().create_page(index));
  if (!page) return {{}, PageName(index) + " cannot be read"};
  const ShownSize size = SizeOf(*page);
  const Measure measure = MeasurePage(size, index, widthDots);
  if (!measure.reason.empty()) return {{}, measure.reason};
  // At 576 dots across this is 29127 rows a strip; a page of no more rows is drawn in one piece.
  if (stripRows <= 0) stripRows = static_cast<int>(std::max<std::int64_t>(1, kStripPixels / widthDots));

  // A point is 1/72 inch, so 576 dots over 612 points asks poppler for about 67.8 dots per inch.
  const double dotsPerInch = 72.0 * widthDots / size.width;
  auto strips = std::make_unique<PageStrips>(*page, dotsPerInch, widthDots, static_cast<int>(measure.rows), stripRows);
  raster::ShapingOptions rule = shaping;
  rule.fitWidth = 0;  // poppler draws at the width already
  const std::unique_ptr<raster::RowDecoder> shaped = raster::ShapeRows(std::move(strips), rule);
  std::optional<raster::Picture> dots = raster::ReadPicture(*shaped);
  if (!dots) {
    const std::string complaint = TakePopplerComplaint();
    return {{}, PageName(index) + " cannot be drawn" + (complaint.empty() ? "" : " (" + complaint + ")")};
  }
  return {Trimmed(*dots), ""};
}

}  // namespace pelcor::pdf
