#pragma once

#include <cstdint>
#include <string>

#include "pdf/pdf_document.h"
#include "raster/dot_shaping.h"
#include "raster/picture.h"

namespace pelcor::pdf {

// The longest page drawn: 10 m of paper at 8 dots a millimetre, the
// resolution of nearly every receipt printer. A page that would be longer
// at the width asked for is refused before poppler draws any of it.
inline constexpr std::int64_t kMaxPageRows = 80000;
// Pages thinner or longer than this against their width are refused: no
// receipt or label has such a shape, and a sliver would draw as nothing.
inline constexpr double kMaxAspect = 1000.0;
// The most dots one page may have, whatever its width: bounds the time
// poppler takes to draw a page and the memory of its dots.
inline constexpr std::int64_t kMaxPageDots = std::int64_t{64} << 20;
// Poppler draws a page longer than this many grey pixels (576 dots across:
// 3.6 m of paper) in strips of this size, so that no page needs more than
// 16 MiB of grey. Pages shorter are drawn whole: poppler places glyphs in a
// strip that does not start at the top up to one row off where it places
// them on the whole page, and a page drawn whole is the same dots as
// poppler's own tools make.
inline constexpr std::int64_t kStripPixels = std::int64_t{16} << 20;

// A page drawn as dots and trimmed of white rows at top and bottom, or the
// reason it was not.
struct DrawnPage {
  raster::Picture dots;  // widthDots wide; height 0 when the page is white
  std::string reason;    // empty when drawn
};

// Page `index` (from 0) of the document scaled to widthDots across, keeping
// its aspect (after the page's own rotation), drawn with anti-aliasing in
// grey and turned into dots by the picture rules. stripRows 0 chooses the
// strip height from kStripPixels.
DrawnPage DrawPage(const PdfDocument& document, int index, int widthDots, const raster::ShapingOptions& shaping,
                   int stripRows = 0);

}  // namespace pelcor::pdf
