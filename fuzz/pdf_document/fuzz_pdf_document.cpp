// A PDF document from memory, opened and checked as ZqOpenPdf does, and
// every page drawn 64 dots wide as ZqRenderPdfPage draws it (threshold and
// Floyd-Steinberg by turns), so that poppler's reading of hostile files and
// the library's strips, dots and trimming run under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelcor::pdf::OpenedPdf opened = pelcor::pdf::OpenPdfBytes(std::vector<char>(data, data + size));
  if (!opened.document) return 0;
  pelcor::raster::ShapingOptions rule;
  for (int index = 0; index < opened.document->PageCount(); ++index) {
    rule.rule = index % 2 == 0 ? pelcor::raster::DotRule::Threshold : pelcor::raster::DotRule::FloydSteinberg;
    // Strips of 7 rows: a page of any length crosses strip edges.
    const pelcor::pdf::DrawnPage page = pelcor::pdf::DrawPage(*opened.document, index, 64, rule, 7);
    if (page.reason.empty() && page.dots.Width() != 64) __builtin_trap();
  }
  return 0;
}
