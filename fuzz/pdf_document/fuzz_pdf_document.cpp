// A PDF document from memory, opened and checked as ZqOpenPdf does, and its
// first pages drawn 64 dots wide as ZqRenderPdfPage draws them (threshold
// and Floyd-Steinberg by turns, in strips of 1000 rows so that long pages
// cross strip edges), so that poppler's reading of hostile files and the
// library's strips, dots and trimming run under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"

namespace {

// An input may hold 500 pages that all name one long page object: eight
// pages keep each input within the harness's time-out.
constexpr int kPagesDrawn = 8;
constexpr int kStripRows = 1000;

void DrawEveryPage(const std::vector<char>& bytes) {
  pelcor::pdf::OpenedPdf opened = pelcor::pdf::OpenPdfBytes(bytes);
  if (!opened.document) return;
  pelcor::raster::ShapingOptions rule;
  const int pages = opened.document->PageCount() < kPagesDrawn ? opened.document->PageCount() : kPagesDrawn;
  for (int index = 0; index < pages; ++index) {
    rule.rule = index % 2 == 0 ? pelcor::raster::DotRule::Threshold : pelcor::raster::DotRule::FloydSteinberg;
    const pelcor::pdf::DrawnPage page = pelcor::pdf::DrawPage(*opened.document, index, 64, rule, kStripRows);
    // A drawn page is 64 dots wide, or empty when it was all white.
    if (page.reason.empty() && !page.dots.Empty() && page.dots.Width() != 64) __builtin_trap();
  }
}

}  // namespace

// Fontconfig, which poppler asks for a font in place of a PDF's standard
// ones, sets itself up once for the process and keeps what it allocated
// then: a page with text is drawn here first, so that this is not taken
// for a leak of the first input that names a font.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string text = "0 g BT /F1 12 Tf 5 5 Td (A) Tj ET";
  const std::string pdf =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 50 20] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >> endobj\n4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
      "5 0 obj << /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  DrawEveryPage(std::vector<char>(pdf.begin(), pdf.end()));
  return 0;
}

// Fontconfig loses 288 bytes of its set-up once per process (seen at exit
// after thousands of inputs, never growing): not this code's, not poppler's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DrawEveryPage(std::vector<char>(data, data + size));
  return 0;
}
