// Whole documents printed with ZqPrintPdf into a capture file, then read back
// on the virtual printer: the paper holds every chosen page, dot for dot as
// ZqRenderPdfPage draws it at the profile's width. A refused document or
// page sends nothing at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdf_builder.h"
#include "pelcor.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

struct Printed {
  std::int32_t status = 0;
  std::string reason;
  std::vector<std::uint8_t> bytes;
};

// Prints one document through a file link and gives back the status, the reason and the bytes
// sent. Its checks are EXPECTs, so it returns a result even after one fails; callers look at the
// status before they use the bytes.
Printed PrintPdf(const std::filesystem::path& pdf, const std::string& profile, const ZqPdfOptions* options) {
  const std::filesystem::path capture = pdf.parent_path() / "job.bin";
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(("file:" + capture.string() + "?profile=" + profile).c_str(), &link), ZQ_STATUS_OK);
  Printed printed;
  // Filled beforehand so that the text is a proper string even if the call writes nothing, and so
  // that a failed check shows the buffer was never written.
  char reason[300] = "untouched";
  printed.status = ZqPrintPdf(link, pdf.c_str(), options, reason, sizeof reason);
  printed.reason = reason;
  // Closing comes before reading, so the bytes looked at are those of a finished job.
  ZqCloseLink(link);
  printed.bytes = ReadFileBytes(capture);
  // Tests print several times in one folder under the same capture name; removing it keeps an
  // earlier job's bytes out of the next result.
  std::filesystem::remove(capture);
  return printed;
}

// The chosen pages as ZqRenderPdfPage draws them, one below the other.
std::vector<std::vector<bool>> ExpectedPaper(const std::filesystem::path& path, const std::vector<int>& indexes,
                                             int width) {
  ZqPdf* pdf = nullptr;
  EXPECT_EQ(ZqOpenPdf(path.c_str(), &pdf, nullptr, 0), ZQ_STATUS_OK);
  std::vector<std::vector<bool>> rows;
  for (const int index : indexes) {
    ZqPdfPage page{};
    // Indexes count from 0 here, while the page lists given to ZqPrintPdf count from 1: the list
    // "3,1" is compared with {2, 0}.
    EXPECT_EQ(ZqRenderPdfPage(pdf, index, width, nullptr, &page, nullptr, 0), ZQ_STATUS_OK);
    for (int y = 0; y < page.height; ++y) {
      std::vector<bool> row(static_cast<std::size_t>(width));
      // Dots are packed with the leftmost in the high bit: x = 10 is in byte 1 of its row under
      // mask 0x80 >> 2 = 0x20. Rows start bytesPerRow apart, so that value is the step, not width
      // / 8.
      for (int x = 0; x < width; ++x) row[x] = (page.bits[y * page.bytesPerRow + x / 8] & (0x80 >> (x % 8))) != 0;
      rows.push_back(row);
    }
    ZqFreePdfPage(&page);
  }
  ZqClosePdf(pdf);
  return rows;
}

// Runs the captured bytes through the virtual printer and copies the paper into the same row form
// as ExpectedPaper, so that the two compare with ==. It expects one single page: the chosen
// document pages come out as one strip.
std::vector<std::vector<bool>> PaperOf(const std::vector<std::uint8_t>& bytes, int width) {
  vprinter::PrinterConfig config;
  config.widthDots = width;
  const vprinter::RenderResult result = vprinter::Render(bytes, config);
  EXPECT_EQ(result.pages.size(), 1u);
  std::vector<std::vector<bool>> rows;
  // The EXPECT above does not stop the function, and front() on an empty list would be undefined.
  if (result.pages.empty()) return rows;
  const vprinter::Page& page = result.pages.front();
  for (int y = 0; y < page.Length(); ++y) {
    std::vector<bool> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) row[x] = page.Dot(x, y);
    rows.push_back(row);
  }
  return rows;
}

class PdfPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = dir_.Path() / "three.pdf";
    // The three shapes differ so that each page needs its own scale to reach the same width. The
    // second draws nothing, so the rows rendered for a blank page have to arrive as well.
    ASSERT_TRUE(WriteFileText(document_, BuildPdf({{298, 420, InvoiceContent(298, 420)},
                                                   {300, 150, ""},
                                                   {900, 60, BannerContent("WIDE LABEL 0042", 20, 15, 36)}})));
  }
  TempWorkDir dir_;
  std::filesystem::path document_;
};

TEST_F(PdfPrinting, EveryPageArrivesDotForDotAtTheProfilesWidth) {
  for (const auto& [profile, width] : {std::pair{"generic-80mm", 576}, std::pair{"generic-58mm", 384}}) {
    const Printed printed = PrintPdf(document_, profile, nullptr);
    ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.reason;
    const auto expected = ExpectedPaper(document_, {0, 1, 2}, width);
    // Two empty papers would compare equal; this makes sure there is something to compare.
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(PaperOf(printed.bytes, width), expected) << profile;
    // Compact by default: the same paper as plain rows, in fewer bytes.
    ZqPdfOptions plain{};
    plain.plain = 1;
    const Printed full = PrintPdf(document_, profile, &plain);
    ASSERT_EQ(full.status, ZQ_STATUS_OK) << full.reason;
    EXPECT_EQ(PaperOf(full.bytes, width), expected) << profile;
    // The compact job must take less than half the bytes: against 10000 plain bytes, 4999 would
    // pass and 5000 would not.
    EXPECT_LT(printed.bytes.size() * 2, full.bytes.size()) << profile;
  }
}

TEST_F(PdfPrinting, ChosenPagesInTheirOrderAndPlainRaster) {
  ZqPdfOptions options{};
  options.pages = "3,1";
  options.plain = 1;
  const Printed printed = PrintPdf(document_, "generic-80mm", &options);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.reason;
  EXPECT_EQ(PaperOf(printed.bytes, 576), ExpectedPaper(document_, {2, 0}, 576));
  // fitWidth overrides the profile's width.
  options.pages = "1";
  // The options object is reused, so plain is still 1 here and only the page list and the width
  // change.
  options.dots.fitWidth = 200;
  const Printed narrow = PrintPdf(document_, "generic-80mm", &options);
  ASSERT_EQ(narrow.status, ZQ_STATUS_OK) << narrow.reason;
  // The paper stays 576 dots wide although the page is drawn at 200, so each row is cut to its
  // left 200 dots before it is compared.
  auto paper = PaperOf(narrow.bytes, 576);
  const auto expected = ExpectedPaper(document_, {0}, 200);
  // The loop indexes both lists with the same y, so unequal lengths have to end the test first.
  ASSERT_EQ(paper.size(), expected.size());
  for (std::size_t y = 0; y < paper.size(); ++y) {
    EXPECT_EQ(std::vector<bool>(paper[y].begin(), paper[y].begin() + 200), expected[y]) << "row " << y;
  }
}

// A page longer than one raster command carries goes out in bands.
TEST_F(PdfPrinting, APageLongerThanOneCommandGoesOutInBands) {
  const std::filesystem::path path = dir_.Path() / "long.pdf";
  // At 576 dots for 100 units of width the scale is 5.76, so 12000 units of height become about
  // 69120 rows. That is more than the 65535 a 16-bit row count can hold.
  ASSERT_TRUE(WriteFileText(path, BuildPdf({{100, 12000, BannerContent("TOP", 5, 11960, 30) +
                                                             BannerContent("BOTTOM", 5, 5, 30)}})));
  const Printed printed = PrintPdf(path, "generic-80mm", nullptr);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.reason;
  vprinter::PrinterConfig config;
  // 131072 rows, well above the 69120 expected. PaperOf is not used here because it keeps the
  // default length.
  config.maxPageLength = 1 << 17;
  const vprinter::RenderResult result = vprinter::Render(printed.bytes, config);
  // The bands have to join into one page with nothing ending the paper between them.
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_GT(result.pages.front().Length(), 65535);
}

// One refused job: the document's bytes, the page list, the status expected and a piece of text
// that the reason must contain.
struct RefusedPrint {
  const char* name;
  std::string bytes;
  const char* pages;
  std::int32_t status;
  const char* reasonHolds;
};

// Lets the test framework show a failing case by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const RefusedPrint& c) { return out << c.name; }

class RefusedPrinting : public ::testing::TestWithParam<RefusedPrint> {};

TEST_P(RefusedPrinting, NothingIsSent) {
  TempWorkDir dir;
  const std::filesystem::path path = dir.Path() / "document.pdf";
  ASSERT_TRUE(WriteFileText(path, GetParam().bytes));
  ZqPdfOptions options{};
  options.pages = GetParam().pages;
  const Printed printed = PrintPdf(path, "generic-80mm", &options);
  EXPECT_EQ(printed.status, GetParam().status);
  EXPECT_NE(printed.reason.find(GetParam().reasonHolds), std::string::npos) << printed.reason;
  // Holds even where the first two pages are printable and only the third is refused, so the pages
  // must be judged before the first byte goes out.
  EXPECT_EQ(printed.bytes.size(), 0u);
}

// PDF lengths are in points of 1/72 inch: 283465 / 72 * 25.4 mm is about 100000 mm, the hundred
// metres of the name. The two pages before it are ordinary ones.
std::string GoodThenHundredMetres() {
  return BuildPdf({{298, 420, InvoiceContent(298, 420)}, {298, 420, InvoiceContent(298, 420)},
                   {595, 283465, BannerContent("far", 10, 10, 20)}});
}

// Trouble in the document itself gives NOT_DONE, while a page list that cannot be met gives
// INVALID_ARGUMENT: "1-4" asks for a fourth page of three. The case names use underscores because
// the framework accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedPrinting,
    ::testing::Values(
        RefusedPrint{"last_page_hundred_metres", GoodThenHundredMetres(), "", ZQ_STATUS_NOT_DONE, "page 3 would be"},
        RefusedPrint{"encrypted", BuildPdf({{298, 420, InvoiceContent(298, 420)}}, true), "", ZQ_STATUS_NOT_DONE,
                     "encrypted"},
        RefusedPrint{"truncated", BuildPdf({{298, 420, InvoiceContent(298, 420)}}).substr(0, 700), "",
                     ZQ_STATUS_NOT_DONE, "truncated"},
        RefusedPrint{"page_beyond_the_document", GoodThenHundredMetres(), "1-4", ZQ_STATUS_INVALID_ARGUMENT,
                     "page 4"},
        RefusedPrint{"page_list_unreadable", GoodThenHundredMetres(), "1-x", ZQ_STATUS_INVALID_ARGUMENT,
                     "page list"}),
    [](const ::testing::TestParamInfo<RefusedPrint>& info) { return std::string(info.param.name); });

// The same document is refused when its third page is included; leaving that page out of the list
// is enough to make the job print.
TEST_F(PdfPrinting, TheGoodPagesOfADocumentWithABadOnePrint) {
  const std::filesystem::path path = dir_.Path() / "mixed.pdf";
  ASSERT_TRUE(WriteFileText(path, GoodThenHundredMetres()));
  ZqPdfOptions options{};
  options.pages = "1-2";
  const Printed printed = PrintPdf(path, "generic-80mm", &options);
  ASSERT_EQ(printed.status, ZQ_STATUS_OK) << printed.reason;
  EXPECT_EQ(PaperOf(printed.bytes, 576), ExpectedPaper(path, {0, 1}, 576));
}

TEST_F(PdfPrinting, ArgumentsAndLink) {
  char reason[100];
  EXPECT_EQ(ZqPrintPdf(nullptr, nullptr, nullptr, reason, sizeof reason), ZQ_STATUS_INVALID_ARGUMENT);
  ZqPdfOptions options{};
  // The link is null here too, yet the answer is INVALID_ARGUMENT and not NO_LINK: bad options are
  // reported ahead of a lacking link.
  options.dots.dither = 9;
  EXPECT_EQ(ZqPrintPdf(nullptr, document_.c_str(), &options, reason, sizeof reason), ZQ_STATUS_INVALID_ARGUMENT);
  // Starting from fresh options leaves plain = 2 as the only reason for the next refusal.
  options = ZqPdfOptions{};
  options.plain = 2;
  EXPECT_EQ(ZqPrintPdf(nullptr, document_.c_str(), &options, reason, sizeof reason), ZQ_STATUS_INVALID_ARGUMENT);
  // Makes sure no device is open in this process, so that the valid call below has nothing to
  // print on.
  ZqCloseDevice();
  EXPECT_EQ(ZqPrintPdf(nullptr, document_.c_str(), nullptr, reason, sizeof reason), ZQ_STATUS_NO_LINK);
}

}  // namespace
}  // namespace pelcor::test
