// PDF jobs (printer_app/pdf_filter.cpp): every page drawn by the library
// and sent as compact raster, cut as the job asks; a PDF that cannot be
// printed ends its job aborted with the reason, and nothing reaches the
// printer.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "pdf/pdf_builder.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a server of its own with one printer, "receipt", whose output goes to a capture
// file instead of a device, so a test can read back exactly the bytes that were sent.
class PdfJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string()), "");
  }

  fs::path CaptureFile() const { return server_.Folder() / "capture.bin"; }

  // Returns ipptool's result, whose output holds the job's states and messages for the caller to
  // search. The same document.pdf is overwritten by each call. A failed write is reported with
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  ProcessResult PrintAndWait(const std::string& pdf, const std::string& cut = "job") {
    const fs::path file = server_.Folder() / "document.pdf";
    EXPECT_TRUE(WriteFileText(file, pdf));
    return RunIpptool(server_.PrinterUri("receipt"), kPrintAndWaitTest,
                      {{"filename", file.string()}, {"format", "application/pdf"}, {"jobname", "pdf"}, {"cut", cut}});
  }

  AppServer server_{std::vector<std::string>{"raster-encoding=compact"}};
};

// Stops at the first printed dot; a page without rows or columns has no ink.
bool HasInk(const vprinter::Page& page) {
  for (int y = 0; y < page.Length(); ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      if (page.Dot(x, y)) return true;
    }
  }
  return false;
}

// Three pages, each its own piece of paper: cut after every page.
TEST_F(PdfJobTest, EveryPagePrintsAndIsCutWhenTheJobCutsAfterEachPage) {
  const std::string pdf = BuildPdf({{300, 200, BannerContent("ONE", 10, 100, 40)},
                                    {300, 200, BannerContent("TWO", 10, 100, 40)},
                                    {300, 200, BannerContent("THREE", 10, 100, 40)}});
  const ProcessResult printed = PrintAndWait(pdf, "page");
  ASSERT_EQ(LastJobState(printed.output), "completed") << printed.output << server_.Log();
  const vprinter::RenderResult paper = vprinter::Render(ReadWholeFile(CaptureFile()));
  ASSERT_EQ(paper.pages.size(), 3u);
  for (const vprinter::Page& page : paper.pages) EXPECT_TRUE(HasInk(page));
  EXPECT_EQ(std::count_if(paper.events.begin(), paper.events.end(),
                          [](const vprinter::PrinterEvent& e) { return e.kind == vprinter::PrinterEvent::Kind::kCut; }),
            3);
  // The log must name the last page exactly once: a page drawn again would count twice, a skipped
  // one not at all.
  EXPECT_EQ(CountOf(server_.Log(), "PDF page 3:"), 1u);
}

// One document that must be refused. The name becomes part of the test's name, so it has to be
// unique and made of letters and digits; the reason is the text looked for in ipptool's output.
struct RefusedPdf {
  const char* name;
  std::string pdf;
  const char* reason;
};

// GoogleTest finds this by the argument's type and shows the case's name in its messages instead
// of the PDF's bytes.
void PrintTo(const RefusedPdf& c, std::ostream* out) { *out << c.name; }

// Loses the end of the file, where a PDF keeps its cross-reference table and trailer. An odd size
// rounds down: 5 bytes leave 2.
std::string FirstHalf(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

const std::string kInvoice = BuildPdf({{298, 420, InvoiceContent(298, 420)}});

class RefusedPdfTest : public PdfJobTest, public ::testing::WithParamInterface<RefusedPdf> {};

TEST_P(RefusedPdfTest, EndsAbortedWithItsReasonAndNothingSent) {
  const ProcessResult printed = PrintAndWait(GetParam().pdf);
  EXPECT_EQ(LastJobState(printed.output), "aborted") << printed.output << server_.Log();
  EXPECT_NE(printed.output.find(GetParam().reason), std::string::npos) << printed.output;
  // The search is case-sensitive, so the job name "pdf" and the format "application/pdf" cannot
  // satisfy it; the message itself has to say PDF.
  EXPECT_NE(printed.output.find("PDF"), std::string::npos) << "no reason in the message:\n" << printed.output;
  // An aborted state alone would not show this: the job could have failed after part of it had
  // been sent.
  EXPECT_TRUE(ReadWholeFile(CaptureFile()).empty()) << "the refused job sent bytes to the printer";
}

// 100 m is 283465 points.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedPdfTest,
    ::testing::Values(RefusedPdf{"Truncated", FirstHalf(kInvoice), "document-format-error"},
                      RefusedPdf{"Encrypted", BuildPdf({{298, 420, InvoiceContent(298, 420)}}, true),
                                 "document-format-error"},
                      RefusedPdf{"NotAPdfInside", "%PDF-1.4\nthis is where the objects should be\n%%EOF\n",
                                 "document-format-error"},
                      RefusedPdf{"PageHundredMetresLong", BuildPdf({{298, 283465, BannerContent("TOP", 10, 283400, 20)}}),
                                 "document-unprintable-error"}),
    [](const ::testing::TestParamInfo<RefusedPdf>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pelcor::test
