// PDF pages drawn by the library against poppler's own pdftoppm at the same
// width, after the same threshold; documents and pages that are refused,
// with their reasons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdf_builder.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/poppler_reference.h"
#include "pelcor.h"
#include "raster/dot_shaping.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

// The dots of page `index`, or a failed test.
PackedDots LibraryDots(const std::filesystem::path& path, int index, int width, const ZqPictureOptions* dots) {
  // The checks here are EXPECT and not ASSERT because a fatal assertion can only stand in a
  // function returning void; a failure is recorded and the function still returns.
  ZqPdf* pdf = nullptr;
  char reason[200];
  EXPECT_EQ(ZqOpenPdf(path.c_str(), &pdf, reason, sizeof reason), ZQ_STATUS_OK) << reason;
  ZqPdfPage page{};
  EXPECT_EQ(ZqRenderPdfPage(pdf, index, width, dots, &page, reason, sizeof reason), ZQ_STATUS_OK) << reason;
  PackedDots packed{page.width, page.height, {}};
  // A white page comes back with height 0, so the bits are copied only when there are some.
  if (page.bits != nullptr) packed.bits.assign(page.bits, page.bits + page.height * page.bytesPerRow);
  // Rows are padded to whole bytes: 501 dots take 63 bytes, with 3 bits left over.
  EXPECT_EQ(page.bytesPerRow, (width + 7) / 8);
  ZqFreePdfPage(&page);
  EXPECT_EQ(page.bits, nullptr);
  ZqClosePdf(pdf);
  return packed;
}

// Counts set bits over whole bytes, padding included, so the number is exact only while the
// padding bits are clear.
int InkCount(const PackedDots& dots) {
  int count = 0;
  for (const std::uint8_t byte : dots.bits) count += __builtin_popcount(byte);
  return count;
}

// Exclusive-or leaves one set bit for each dot that differs: 0xF0 against 0xFF counts 4. Pages of
// different shape give -1, so a test expecting 0 fails and the loop never reads past the shorter
// one.
int DotsDiffering(const PackedDots& a, const PackedDots& b) {
  if (a.width != b.width || a.height != b.height || a.bits.size() != b.bits.size()) return -1;
  int count = 0;
  for (std::size_t i = 0; i < a.bits.size(); ++i) count += __builtin_popcount(a.bits[i] ^ b.bits[i]);
  return count;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The width is in dots, while the page is measured in points.
struct DrawCase {
  const char* name;
  PdfPageSource page;
  int width;
};

// Lets a failing test print the case's name; without it googletest would dump the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const DrawCase& c) { return out << c.name; }

class DrawnLikePdftoppm : public ::testing::TestWithParam<DrawCase> {};

// Draws a one-page document twice, once through the library and once through pdftoppm, and wants
// no dot to differ. The library gets null options, so its default has to behave like a threshold
// of 200. Page numbers differ between the two: the library counts from 0 and pdftoppm from 1.
TEST_P(DrawnLikePdftoppm, DotsEqualAfterTheSameThreshold) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "page.pdf";
  ASSERT_TRUE(WriteFileText(path, BuildPdf({GetParam().page})));
  const PackedDots mine = LibraryDots(path, 0, GetParam().width, nullptr);
  const std::optional<GreyPage> grey = PdftoppmGrey(path, 1, GetParam().width);
  ASSERT_TRUE(grey.has_value());
  ASSERT_EQ(grey->width, GetParam().width);
  const PackedDots reference = PackTrimmed(Thresholded(*grey, 200), grey->width, grey->height);
  // Guards against two empty pages agreeing with each other.
  EXPECT_GT(InkCount(reference), 500);
  // Checked apart from the dots because a difference in height would otherwise show only as -1.
  EXPECT_EQ(mine.height, reference.height);
  EXPECT_EQ(DotsDiffering(mine, reference), 0);
}

const double kA6Width = 298, kA6Height = 420;

// The widths and shapes reach different edges: 501 is not a multiple of 8, so each row ends in
// padding; 900 by 60 points at 576 dots is only about 38 rows; and the rotated page puts its
// 420-point side across the paper, which changes the scale.
INSTANTIATE_TEST_SUITE_P(
    Pages, DrawnLikePdftoppm,
    ::testing::Values(DrawCase{"invoice_a6_576", {kA6Width, kA6Height, InvoiceContent(kA6Width, kA6Height)}, 576},
                      DrawCase{"invoice_a6_384", {kA6Width, kA6Height, InvoiceContent(kA6Width, kA6Height)}, 384},
                      DrawCase{"letter_odd_width", {612, 792, InvoiceContent(612, 792)}, 501},
                      DrawCase{"much_wider_than_tall", {900, 60, BannerContent("WIDE LABEL 0042", 20, 15, 36)}, 576},
                      DrawCase{"rotated_a6", {kA6Width, kA6Height, InvoiceContent(kA6Width, kA6Height), 90}, 576}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

// Floyd-Steinberg through the library's own diffusion of poppler's grey.
TEST(PdfDots, ErrorDiffusionIsTheLibrarysOnPopplersGrey) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "page.pdf";
  ASSERT_TRUE(WriteFileText(path, BuildPdf({{kA6Width, kA6Height, InvoiceContent(kA6Width, kA6Height)}})));
  const ZqPictureOptions diffusion{0, 0, ZQ_DITHER_FLOYD_STEINBERG, 0};
  const PackedDots mine = LibraryDots(path, 0, 576, &diffusion);
  const std::optional<GreyPage> grey = PdftoppmGrey(path, 1, 576);
  ASSERT_TRUE(grey.has_value());
  std::vector<std::uint8_t> dark(grey->levels.size());
  // Error diffusion carries the remainder of one row into the next, so a single object must be fed
  // every row from the top down.
  raster::ErrorDiffusion diffuse(grey->width, raster::DotRule::FloydSteinberg);
  for (int y = 0; y < grey->height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * grey->width;
    diffuse.NextRow(grey->levels.data() + at, dark.data() + at);
  }
  const PackedDots reference = PackTrimmed(dark, grey->width, grey->height);
  EXPECT_EQ(DotsDiffering(mine, reference), 0);
  // The grey box comes out as a pattern, not as the threshold's solid ink.
  EXPECT_NE(DotsDiffering(mine, LibraryDots(path, 0, 576, nullptr)), 0);
}

// A long page drawn in strips of a few rows is the page drawn in one piece,
// but for glyphs that poppler places a dot off in a strip: every dot that
// differs has its colour in a neighbouring dot of the whole page (but a
// handful), and few differ at all. A strip missing, repeated or out of place fails both.
TEST(PdfDots, StripsJoinWithoutSeams) {
  std::string content;
  // Baselines run from 3000 down to 100 in steps of 100, which spreads text over the whole length.
  for (int i = 0; i < 30; ++i) content += BannerContent("Line " + std::to_string(i) + " of a long receipt", 10, 3000 - 100 * i, 17);
  // The diagonal and the full-height bar cross nearly every strip, so a strip lost or shifted
  // breaks them even where there is no text.
  content += "0.4 w 5 5 m 195 2995 l S 0 g 150 0 20 3000 re f\n";
  const std::string bytes = BuildPdf({{200, 3000, content}});
  raster::ShapingOptions threshold;
  const pdf::OpenedPdf opened = pdf::OpenPdfBytes({bytes.begin(), bytes.end()});
  ASSERT_TRUE(opened.document) << opened.reason;
  const pdf::DrawnPage whole = pdf::DrawPage(*opened.document, 0, 576, threshold, 100000);
  // 200 points across 576 dots is 2.88 dots a point, so the page is about 8640 rows. A limit of
  // 100000 draws it in one piece, while 37 needs 234 strips, the last of them 19 rows.
  const pdf::DrawnPage strips = pdf::DrawPage(*opened.document, 0, 576, threshold, 37);
  ASSERT_EQ(whole.reason, "");
  ASSERT_EQ(strips.reason, "");
  // Makes sure that the page is long enough to be cut into many strips; the heights must agree
  // before dots are compared by position.
  ASSERT_GT(whole.dots.Height(), 8000);
  ASSERT_EQ(strips.dots.Height(), whole.dots.Height());
  int ink = 0, differing = 0, unexplained = 0;
  for (int y = 0; y < whole.dots.Height(); ++y) {
    for (int x = 0; x < whole.dots.Width(); ++x) {
      const bool dark = strips.dots.IsDark(x, y);
      // Ink is counted on the page drawn in strips and is the base for the limit on differing dots
      // below.
      ink += dark ? 1 : 0;
      if (whole.dots.IsDark(x, y) == dark) continue;
      ++differing;
      bool nearby = false;
      for (int dy = -1; dy <= 1; ++dy) {
        // At the edges this asks for x or y of -1 or one past the end, so it relies on IsDark
        // taking positions outside the page. The middle dot is asked too but cannot match, as it
        // is already known to differ.
        for (int dx = -1; dx <= 1; ++dx) nearby = nearby || whole.dots.IsDark(x + dx, y + dy) == dark;
      }
      if (!nearby) ++unexplained;
    }
  }
  // A sub-dot shift also moves an anti-aliased edge's grey across the
  // threshold here and there: a handful of lone dots.
  EXPECT_LE(unexplained, 10);
  // Fewer than one differing dot for every 20 dark ones.
  EXPECT_LT(differing, ink / 20) << "of " << ink;
}

TEST(PdfDots, EveryPageOfADocumentAndAWhitePage) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "three.pdf";
  ASSERT_TRUE(WriteFileText(path, BuildPdf({{300, 200, BannerContent("ONE", 10, 100, 40)},
                                            {300, 200, ""},
                                            {300, 400, BannerContent("THREE", 10, 10, 60)}})));
  ZqPdf* pdf = nullptr;
  ASSERT_EQ(ZqOpenPdf(path.c_str(), &pdf, nullptr, 0), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPdfPageCount(pdf), 3);
  ZqClosePdf(pdf);
  // Only the pages with ink are compared here; index 1 is white and is checked on its own below.
  // Comparing the last page also shows that the index picks the page, as the two texts differ.
  for (const int index : {0, 2}) {
    const std::optional<GreyPage> grey = PdftoppmGrey(path, index + 1, 576);
    ASSERT_TRUE(grey.has_value());
    const PackedDots reference = PackTrimmed(Thresholded(*grey, 200), grey->width, grey->height);
    EXPECT_GT(InkCount(reference), 1000);
    EXPECT_EQ(DotsDiffering(LibraryDots(path, index, 576, nullptr), reference), 0) << "page " << index + 1;
  }
  // A white page is not refused: it is drawn with status OK and has no rows at all, whatever its
  // height in points.
  const PackedDots white = LibraryDots(path, 1, 576, nullptr);
  EXPECT_EQ(white.height, 0);
}

// ---- Refusals ----

std::string Truncated(const std::string& whole) { return whole.substr(0, whole.size() * 6 / 10); }

// The root and the page tree point at objects 7 and 9, which do not exist, so even a reader that
// rebuilds the table by scanning for objects finds no pages.
std::string Damaged() {
  // The marks are there; between them nothing a reader can use.
  return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\nxref garbage\ntrailer << /Root 7 0 R >>\n%%EOF\n";
}

// The pages are default ones, A6 and empty, which keeps a document of hundreds of pages small.
std::string ManyPages(int count) { return BuildPdf(std::vector<PdfPageSource>(static_cast<std::size_t>(count))); }

// The last field is a piece of text that the reason must contain, not the whole reason, so the
// wording around it can change.
struct RefusedDocument {
  const char* name;
  std::string bytes;
  const char* reasonHolds;
};

std::ostream& operator<<(std::ostream& out, const RefusedDocument& c) { return out << c.name; }

class RefusedWhenOpened : public ::testing::TestWithParam<RefusedDocument> {};

// Every document here must be refused when opened, before any page is drawn. The pointer and the
// reason both start with other values, so the checks show that the call itself set them.
TEST_P(RefusedWhenOpened, WithItsReason) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "document.pdf";
  ASSERT_TRUE(WriteFileText(path, GetParam().bytes));
  ZqPdf* pdf = reinterpret_cast<ZqPdf*>(&dir);  // must be cleared
  char reason[200] = "untouched";
  // Capture starts just before the call and ends when the text is fetched, so only what opening
  // writes is judged.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZqOpenPdf(path.c_str(), &pdf, reason, sizeof reason), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // poppler kept quiet
  EXPECT_EQ(pdf, nullptr);
  EXPECT_NE(std::string(reason).find(GetParam().reasonHolds), std::string::npos) << reason;
}

// The truncated document keeps its first 60 percent: it still begins as a PDF but has lost its
// table and trailer, which must be told apart from a file that never was one. 501 pages is one
// more than the limit, whose allowed side is tested below.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedWhenOpened,
    ::testing::Values(RefusedDocument{"encrypted", BuildPdf({{}}, true), "encrypted"},
                      RefusedDocument{"truncated", Truncated(BuildPdf({{298, 420, InvoiceContent(298, 420)}})),
                                      "truncated"},
                      RefusedDocument{"not_a_pdf", std::string("\x89PNG\r\n\x1a\n rest of a picture"), "not a PDF"},
                      RefusedDocument{"damaged", Damaged(), "damaged"},
                      RefusedDocument{"empty_file", "", "not a PDF"},
                      RefusedDocument{"too_many_pages", ManyPages(501), "501 pages"}),
    [](const ::testing::TestParamInfo<RefusedDocument>& info) { return std::string(info.param.name); });

// A path that cannot be used is "not done" with a reason, here a missing file and a directory; a
// null path or null result pointer is an invalid argument. Closing or freeing null must simply
// return.
TEST(PdfOpening, AMissingFileAndNullArguments) {
  ZqPdf* pdf = nullptr;
  char reason[200];
  EXPECT_EQ(ZqOpenPdf("/nonexistent/receipt.pdf", &pdf, reason, sizeof reason), ZQ_STATUS_NOT_DONE);
  EXPECT_NE(std::string(reason).find("cannot open"), std::string::npos) << reason;
  EXPECT_EQ(ZqOpenPdf("/tmp", &pdf, reason, sizeof reason), ZQ_STATUS_NOT_DONE);
  EXPECT_NE(std::string(reason).find("is not a file"), std::string::npos) << reason;
  EXPECT_EQ(ZqOpenPdf(nullptr, &pdf, reason, sizeof reason), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqOpenPdf("x.pdf", nullptr, reason, sizeof reason), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPdfPageCount(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  ZqClosePdf(nullptr);
  ZqFreePdfPage(nullptr);
}

// The allowed side of the page limit; 501 is refused in the table above.
TEST(PdfOpening, FiveHundredPagesAreAllowed) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "many.pdf";
  ASSERT_TRUE(WriteFileText(path, ManyPages(500)));
  ZqPdf* pdf = nullptr;
  ASSERT_EQ(ZqOpenPdf(path.c_str(), &pdf, nullptr, 0), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPdfPageCount(pdf), 500);
  ZqClosePdf(pdf);
}

// Width and height are in points, widthDots is the width drawn. Rows follow as height times
// widthDots over width: 1000 by 1000 points at 9000 dots gives 81 million dots, and 200000 by 10
// points at 576 gives less than a tenth of a row.
struct RefusedPage {
  const char* name;
  double width, height;
  int widthDots;
  const char* reasonHolds;
};

std::ostream& operator<<(std::ostream& out, const RefusedPage& c) { return out << c.name; }

class RefusedWhenDrawn : public ::testing::TestWithParam<RefusedPage> {};

// Opening must succeed, because size is judged only when a page is drawn at a given width. The
// page starts with non-zero fields, so the zero height afterwards shows that a refusal clears it.
TEST_P(RefusedWhenDrawn, WithItsReason) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "page.pdf";
  const RefusedPage& c = GetParam();
  ASSERT_TRUE(WriteFileText(path, BuildPdf({{c.width, c.height, BannerContent("X", 0, 0, 10)}})));
  ZqPdf* pdf = nullptr;
  ASSERT_EQ(ZqOpenPdf(path.c_str(), &pdf, nullptr, 0), ZQ_STATUS_OK);
  ZqPdfPage page{1, 2, 3, nullptr};
  char reason[200];
  EXPECT_EQ(ZqRenderPdfPage(pdf, 0, c.widthDots, nullptr, &page, reason, sizeof reason), ZQ_STATUS_NOT_DONE);
  EXPECT_NE(std::string(reason).find(c.reasonHolds), std::string::npos) << reason;
  EXPECT_EQ(page.height, 0);
  EXPECT_EQ(page.bits, nullptr);
  ZqClosePdf(pdf);
}

// 100 m is 283465 points; 10 m of paper at 576 dots across is 80000 rows.
INSTANTIATE_TEST_SUITE_P(
    Pages, RefusedWhenDrawn,
    ::testing::Values(RefusedPage{"hundred_metres", 595, 283465, 576, "m long"},
                      RefusedPage{"just_over_ten_metres", 576, 80001, 576, "10.0 m long"},
                      RefusedPage{"sliver", 200000, 10, 576, "no paper has that shape"},
                      RefusedPage{"too_many_dots", 1000, 1000, 9000, "million dots"}),
    [](const ::testing::TestParamInfo<RefusedPage>& info) { return std::string(info.param.name); });

// With 576 points across 576 dots one point is one row, so this page is 80000 rows, the longest
// accepted; the table above refuses 80001.
TEST(PdfPages, TenMetresExactlyIsDrawn) {
  const std::string bytes = BuildPdf({{576, 80000, BannerContent("END", 10, 10, 30)}});
  const pdf::OpenedPdf opened = pdf::OpenPdfBytes({bytes.begin(), bytes.end()});
  ASSERT_TRUE(opened.document) << opened.reason;
  const pdf::DrawnPage page = pdf::DrawPage(*opened.document, 0, 576, raster::ShapingOptions{});
  EXPECT_EQ(page.reason, "");
  EXPECT_GT(page.dots.Height(), 10);
}

// Each call spoils one argument and leaves the others valid, so the status can be laid to that
// argument. The document has one page, which makes index 1 the first one past the end.
TEST(PdfPages, ArgumentsOutOfRange) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "page.pdf";
  ASSERT_TRUE(WriteFileText(path, BuildPdf({{}})));
  ZqPdf* pdf = nullptr;
  ASSERT_EQ(ZqOpenPdf(path.c_str(), &pdf, nullptr, 0), ZQ_STATUS_OK);
  ZqPdfPage page{};
  // The 7 stands in the field for the dither rule and must be refused, not replaced by a default.
  const ZqPictureOptions badDither{0, 0, 7, 0};
  EXPECT_EQ(ZqRenderPdfPage(pdf, 1, 576, nullptr, &page, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqRenderPdfPage(pdf, -1, 576, nullptr, &page, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqRenderPdfPage(pdf, 0, 0, nullptr, &page, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqRenderPdfPage(pdf, 0, 576, &badDither, &page, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqRenderPdfPage(pdf, 0, 576, nullptr, nullptr, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqRenderPdfPage(nullptr, 0, 576, nullptr, &page, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  ZqClosePdf(pdf);
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// Poppler complains about a broken content stream on standard error unless
// the library keeps it quiet; the page draws what it can.
TEST(PdfPages, ABrokenContentStreamDrawsQuietly) {
  // The stream fills a square, then names a font that the page's resources lack, and ends in stray
  // brackets and restores without a matching save.
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "broken.pdf";
  ASSERT_TRUE(WriteFileText(path, BuildPdf({{298, 420, "0 g 10 10 100 100 re f BT /F9 12 Tf (x) Tj ET ] >> 7 Q Q Q"}})));
  testing::internal::CaptureStderr();
  const PackedDots drawn = LibraryDots(path, 0, 576, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The square is 100 points a side, about 193 dots at this width, so roughly 37000 dots; the
  // limit leaves ample room but still fails a page that lost it.
  EXPECT_GT(InkCount(drawn), 10000);  // the square before the damage
}

}  // namespace
}  // namespace pelcor::test
