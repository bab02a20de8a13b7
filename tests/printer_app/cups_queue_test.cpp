// pelcor-printer-app behind a real CUPS queue, as its users set it up:
// `lpadmin -m everywhere` against the printer's IPP address, then `lp`.
// A cupsd of the test's own (cups_server.h) generates the queue's PPD from
// the printer's attributes and sends jobs through its filters and IPP
// backend; the printer writes into a capture file, or is the virtual
// printer's emulator on a pseudo-terminal when the test needs paper.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "app_server.h"
#include "cups_server.h"
#include "pdf_file.h"
#include "escpos_bytes.h"
#include "support/image_writers.h"
#include "pty_emulator.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kJobLimit = 60s;

// What a queue's PPD says about page sizes.
struct PpdSizes {
  std::string defaultSize;
  std::vector<std::string> choices;
  std::map<std::string, double> widthPoints;  // by choice, from PaperDimension
};

PpdSizes ReadPpdSizes(const fs::path& ppd) {
  PpdSizes sizes;
  std::ifstream in(ppd);
  const std::regex defaultLine(R"(^\*DefaultPageSize: (\S+))");
  const std::regex choiceLine(R"(^\*PageSize ([^:/\s]+)[/:])");
  const std::regex dimensionLine(R"re(^\*PaperDimension ([^:/\s]+)(?:/[^:]*)?: "([0-9.]+) ([0-9.]+)")re");
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, match, defaultLine)) sizes.defaultSize = match[1];
    else if (std::regex_search(line, match, choiceLine)) sizes.choices.push_back(match[1]);
    else if (std::regex_search(line, match, dimensionLine)) sizes.widthPoints[match[1]] = std::stod(match[2]);
  }
  return sizes;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A POS program's receipt: ESC @, text with every byte value a receipt can
// hold (so that nothing on the way may rewrite line ends or drop control
// bytes), then feed and cut. It starts like no format PAPPL recognises.
std::vector<std::uint8_t> RawTicket() {
  std::vector<std::uint8_t> bytes{escpos::kEsc, escpos::esc::kInitialize};
  const std::string text = "TABLE 4\r\nCOFFEE      2.40\nTOTAL       2.40\n";
  bytes.insert(bytes.end(), text.begin(), text.end());
  for (int i = 0; i < 3; ++i) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  }
  bytes.insert(bytes.end(), {escpos::kEsc, escpos::esc::kInitialize, '\n', escpos::kGs, escpos::gs::kCut,
                             escpos::gs::kCutPartialAfterFeed, 0});
  return bytes;
}

// Where the virtual printer put ink, over every page.
struct Extent {
  int rows = 0;  // rows with ink
  int leftmost = -1;
  int rightmost = -1;
};

Extent InkExtent(const vprinter::RenderResult& paper) {
  Extent extent;
  for (const vprinter::Page& page : paper.pages) {
    for (int y = 0; y < page.Length(); ++y) {
      bool inked = false;
      for (int x = 0; x < page.Width(); ++x) {
        if (!page.Dot(x, y)) continue;
        inked = true;
        if (extent.leftmost < 0 || x < extent.leftmost) extent.leftmost = x;
        extent.rightmost = std::max(extent.rightmost, x);
      }
      extent.rows += inked ? 1 : 0;
    }
  }
  return extent;
}

class CupsQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.Running()) << app_.Log();
    ASSERT_TRUE(cups_.Running()) << cups_.ErrorLog();
  }

  fs::path CaptureFile() const { return app_.Folder() / "capture.bin"; }

  // The printer in the printer app, then its CUPS queue as README shows.
  void AddQueue(const std::string& queue, const std::string& driver, const std::string& deviceUri) {
    ASSERT_EQ(app_.AddPrinter("receipt", driver, deviceUri), "");
    const ProcessResult added =
        cups_.Client("lpadmin", {"-p", queue, "-E", "-v", app_.PrinterUri("receipt"), "-m", "everywhere"});
    ASSERT_EQ(added.exitCode, 0) << added.output << cups_.ErrorLog();
    // cupsd asks the printer for its attributes and writes the PPD after
    // lpadmin has its answer; until then the queue has no filters.
    ASSERT_TRUE(WaitForSettledFile(cups_.PpdOf(queue), 20s)) << cups_.ErrorLog();
  }

  // lp's job id (0 when lp refused).
  int Submit(const std::string& queue, const fs::path& file, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"-d", queue};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file.string());
    const ProcessResult lp = cups_.Client("lp", args);
    EXPECT_EQ(lp.exitCode, 0) << lp.output;
    return JobIdFromLp(lp.output);
  }

  // Compact raster, the server's default: the tests read the paper back
  // with the virtual printer.
  AppServer app_{std::vector<std::string>{"raster-encoding=compact"}};
  CupsServer cups_;
};

struct RollCase {
  const char* driver;
  double widthMillimetres;
};

void PrintTo(const RollCase& c, std::ostream* out) { *out << c.driver; }

class EverywherePpdTest : public CupsQueueTest, public ::testing::WithParamInterface<RollCase> {};

// CUPS falls back to Letter when the PPD's default is none of its sizes.
TEST_P(EverywherePpdTest, DefaultPageSizeIsOneOfTheSizesAtTheRollsWidth) {
  AddQueue("Receipt", GetParam().driver, "pelcor-file:" + CaptureFile().string());
  const PpdSizes sizes = ReadPpdSizes(cups_.PpdOf("Receipt"));
  ASSERT_FALSE(sizes.choices.empty()) << cups_.ErrorLog();
  EXPECT_NE(std::find(sizes.choices.begin(), sizes.choices.end(), sizes.defaultSize), sizes.choices.end())
      << "default " << sizes.defaultSize << " is not among " << ::testing::PrintToString(sizes.choices);
  ASSERT_EQ(sizes.widthPoints.count(sizes.defaultSize), 1u);
  EXPECT_NEAR(sizes.widthPoints.at(sizes.defaultSize), GetParam().widthMillimetres * 72 / 25.4, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Drivers, EverywherePpdTest,
                         ::testing::Values(RollCase{"pelcor_80mm", 72.1}, RollCase{"pelcor_58mm", 48.1}));

// Documents a desktop prints, each through cupsd's own filters.
enum class Document { kCupsTestPage, kText, kJpeg, kPdfReceipt };

void PrintTo(Document d, std::ostream* out) {
  switch (d) {
    case Document::kCupsTestPage: *out << "CUPS test page"; break;
    case Document::kText: *out << "text"; break;
    case Document::kJpeg: *out << "JPEG"; break;
    case Document::kPdfReceipt: *out << "PDF receipt"; break;
  }
}

class CupsDocumentTest : public CupsQueueTest, public ::testing::WithParamInterface<Document> {
 protected:
  fs::path MakeDocument(Document kind) {
    switch (kind) {
      case Document::kCupsTestPage:
        return CUPS_TEST_PAGE;
      case Document::kText: {
        const fs::path text = cups_.Folder() / "receipt.txt";
        std::ofstream(text) << "Corner cafe\n\n2 x coffee        4.80\n1 x bun           2.10\n\nTotal             6.90\n";
        return text;
      }
      case Document::kJpeg: {
        const fs::path jpeg = cups_.Folder() / "logo.jpg";
        const bool written = WriteJpeg(jpeg, 400, 160, [](int y, Rgba* row) {
          for (int x = 0; x < 400; ++x) row[x] = ((x / 40 + y / 40) % 2 == 0) ? kBlack : kWhite;
        });
        EXPECT_TRUE(written);
        return jpeg;
      }
      case Document::kPdfReceipt: {
        const fs::path pdf = cups_.Folder() / "receipt.pdf";
        EXPECT_TRUE(WriteTextPdf(pdf, 72, 100, {"CORNER CAFE", "", "2 x coffee   4.80", "1 x bun      2.10", "",
                                                 "TOTAL        6.90"}, 14));
        return pdf;
      }
    }
    return {};
  }
};

// Read back by the virtual printer, since PDF (and text, as PDF) prints as
// compact raster: bands only as wide as their ink, at their margin.
TEST_P(CupsDocumentTest, PrintsAtTheRollsWidth) {
  AddQueue("Receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string());
  const int jobId = Submit("Receipt", MakeDocument(GetParam()));
  ASSERT_GT(jobId, 0);
  EXPECT_EQ(cups_.WaitForJobEnd(jobId, kJobLimit), "completed") << cups_.ErrorLog() << app_.Log();
  ASSERT_TRUE(WaitForSettledFile(CaptureFile(), 5s)) << app_.Log();

  const vprinter::RenderResult paper = vprinter::Render(ReadWholeFile(CaptureFile()));
  for (const vprinter::PrinterEvent& event : paper.events) {
    EXPECT_TRUE(event.kind != vprinter::PrinterEvent::Kind::kUnknown &&
                event.kind != vprinter::PrinterEvent::Kind::kMalformed &&
                event.kind != vprinter::PrinterEvent::Kind::kTruncated)
        << "at byte " << event.offset << ": " << event.detail;
  }
  // Laid out over the roll: ink reaches past the middle of its 576 dots
  // (a document shrunk onto part of the roll, or cut off, would not).
  const Extent ink = InkExtent(paper);
  EXPECT_GT(ink.rows, 0);
  EXPECT_GT(ink.rightmost, 288) << "ink from dot " << ink.leftmost << " to " << ink.rightmost;
  ASSERT_FALSE(paper.events.empty());
  EXPECT_EQ(paper.events.back().kind, vprinter::PrinterEvent::Kind::kCut);
  EXPECT_TRUE(app_.Running());
}

INSTANTIATE_TEST_SUITE_P(Documents, CupsDocumentTest,
                         ::testing::Values(Document::kCupsTestPage, Document::kText, Document::kJpeg,
                                           Document::kPdfReceipt));

// What a PDF receipt prints, read back as text: the capture drawn by the
// virtual printer (`pelcor render`) and read by tesseract. A page fitted
// wrongly, stretched, cut off or dithered to mush would not read.
TEST_F(CupsQueueTest, PdfReceiptReadsBackAsItsText) {
  AddQueue("Receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string());
  const fs::path pdf = cups_.Folder() / "receipt.pdf";
  // Receipts are taller than wide (CUPS turns a page wider than tall
  // sideways to fit the roll unless the job says -o nopdfAutoRotate).
  ASSERT_TRUE(WriteTextPdf(pdf, 72, 100, {"CORNER CAFE", "", "COFFEE   4.80", "TOTAL    6.90"}, 18));
  const int jobId = Submit("Receipt", pdf);
  ASSERT_GT(jobId, 0);
  ASSERT_EQ(cups_.WaitForJobEnd(jobId, kJobLimit), "completed") << cups_.ErrorLog() << app_.Log();
  ASSERT_TRUE(WaitForSettledFile(CaptureFile(), 5s)) << app_.Log();

  const fs::path page = app_.Folder() / "receipt-page.png";
  const ProcessResult rendered = RunProcess({PELCOR_COMMAND, "render", CaptureFile().string(), "-o", page.string()}, 30s);
  ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
  // The page ends where its ink ends; tesseract reads lines that touch the
  // picture's edge poorly, so a white margin goes round it first.
  const fs::path framed = app_.Folder() / "receipt-framed.png";
  const ProcessResult framing =
      RunProcess({IMAGEMAGICK_CONVERT, page.string(), "-bordercolor", "white", "-border", "40", framed.string()}, 30s);
  ASSERT_EQ(framing.exitCode, 0) << framing.output;
  const ProcessResult read = RunProcess({TESSERACT_PROGRAM, framed.string(), "stdout", "--psm", "6"}, 60s);
  ASSERT_EQ(read.exitCode, 0) << read.output;
  for (const char* words : {"CORNER CAFE", "COFFEE", "4.80", "TOTAL", "6.90"}) {
    EXPECT_NE(read.output.find(words), std::string::npos) << words << " not in:\n" << read.output;
  }
}

// How many documents the printer app received in this format: its log
// (at debug level) shows each request's attributes.
std::size_t DocumentsReceivedAs(const std::string& appLog, const std::string& format) {
  return CountOf(appLog, "Send-Document \"document-format\"='" + format + "'") +
         CountOf(appLog, "Print-Job \"document-format\"='" + format + "'");
}

// What the virtual printer printed from a byte stream: each page's dots
// without the blank rows above and below its ink, so that streams that
// feed or trim differently around the same dots compare equal.
struct InkedPage {
  int width = 0;
  std::vector<std::vector<std::uint8_t>> rows;
  bool operator==(const InkedPage&) const = default;
};

std::vector<InkedPage> InkedPages(const std::vector<std::uint8_t>& bytes) {
  std::vector<InkedPage> pages;
  for (const vprinter::Page& page : vprinter::Render(bytes).pages) {
    InkedPage inked{page.Width(), {}};
    for (int y = 0; y < page.Length(); ++y) {
      const std::uint8_t* row = page.Row(y);
      inked.rows.emplace_back(row, row + page.BytesPerRow());
    }
    const auto blank = [](const std::vector<std::uint8_t>& row) {
      return std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; });
    };
    while (!inked.rows.empty() && blank(inked.rows.back())) inked.rows.pop_back();
    const auto firstInk = std::find_if_not(inked.rows.begin(), inked.rows.end(), blank);
    inked.rows.erase(inked.rows.begin(), firstInk);
    if (!inked.rows.empty()) pages.push_back(std::move(inked));
  }
  return pages;
}

// How two printouts differ, "" when they are the same dots.
std::string InkDifference(const std::vector<InkedPage>& got, const std::vector<InkedPage>& want) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " inked pages, expected " + std::to_string(want.size());
  }
  for (std::size_t p = 0; p < got.size(); ++p) {
    if (got[p].width != want[p].width || got[p].rows.size() != want[p].rows.size()) {
      return "page " + std::to_string(p + 1) + " is " + std::to_string(got[p].width) + "x" +
             std::to_string(got[p].rows.size()) + " dots, expected " + std::to_string(want[p].width) + "x" +
             std::to_string(want[p].rows.size());
    }
    for (std::size_t y = 0; y < got[p].rows.size(); ++y) {
      if (got[p].rows[y] != want[p].rows[y]) {
        return "page " + std::to_string(p + 1) + " differs first in inked row " + std::to_string(y);
      }
    }
  }
  return "";
}

// A queue made by `lpadmin -m everywhere` sends PDF to a printer that
// takes it: a PDF file arrives as PDF and prints through the app's own PDF
// path, the same dots as `pelcor print --pdf` of the same file; a text
// file arrives as PDF too (CUPS's texttopdf) and prints.
TEST_F(CupsQueueTest, PdfAndTextArriveAsPdfAndPrintAsPelcorPrintDoes) {
  AddQueue("Receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string());
  const fs::path pdf = cups_.Folder() / "invoice.pdf";
  ASSERT_TRUE(WriteTextPdf(pdf, 72.1, 100, {"INVOICE 1042", "", "2 x coffee   4.80", "1 x bun      2.10", "",
                                          "TOTAL        6.90"}, 14));
  const int pdfJob = Submit("Receipt", pdf);
  ASSERT_GT(pdfJob, 0);
  ASSERT_EQ(cups_.WaitForJobEnd(pdfJob, kJobLimit), "completed") << cups_.ErrorLog() << app_.Log();
  ASSERT_TRUE(WaitForSettledFile(CaptureFile(), 5s)) << app_.Log();
  const std::vector<std::uint8_t> throughCups = ReadWholeFile(CaptureFile());

  const fs::path reference = app_.Folder() / "pelcor-print.bin";
  const ProcessResult direct =
      RunProcess({PELCOR_COMMAND, "print", "--to", "file:" + reference.string(), "--pdf", pdf.string()}, 60s);
  ASSERT_EQ(direct.exitCode, 0) << direct.output;
  const std::vector<InkedPage> expected = InkedPages(ReadWholeFile(reference));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(InkDifference(InkedPages(throughCups), expected), "");

  const fs::path text = cups_.Folder() / "note.txt";
  std::ofstream(text) << "Corner cafe\n\nTable 4: 2 x coffee\n";
  const int textJob = Submit("Receipt", text);
  ASSERT_GT(textJob, 0);
  ASSERT_EQ(cups_.WaitForJobEnd(textJob, kJobLimit), "completed") << cups_.ErrorLog() << app_.Log();
  ASSERT_TRUE(WaitForSettledFile(CaptureFile(), 5s)) << app_.Log();
  EXPECT_FALSE(InkedPages(ReadWholeFile(CaptureFile())).empty());
  EXPECT_EQ(CountOf(app_.Log(), "PDF page 1:"), 2u) << app_.Log();
  const std::string log = app_.Log();
  EXPECT_EQ(DocumentsReceivedAs(log, "application/pdf"), 2u) << log;
  EXPECT_EQ(CountOf(log, "document-format\"='image/pwg-raster'"), 0u) << log;
}

// `lp -o raw`: CUPS hands the file to the printer as
// application/octet-stream, which the printer app prints as ESC/POS.
TEST_F(CupsQueueTest, RawJobArrivesByteForByte) {
  AddQueue("Receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string());
  const std::vector<std::uint8_t> ticket = RawTicket();
  const fs::path file = cups_.Folder() / "ticket.bin";
  WriteBytes(file, ticket);
  const int jobId = Submit("Receipt", file, {"-o", "raw"});
  ASSERT_GT(jobId, 0);
  EXPECT_EQ(cups_.WaitForJobEnd(jobId, kJobLimit), "completed") << cups_.ErrorLog() << app_.Log();
  ASSERT_TRUE(WaitForSettledFile(CaptureFile(), 5s)) << app_.Log();
  EXPECT_EQ(ReadWholeFile(CaptureFile()), ticket);
}

// The printer app's own client, without a format: the same raw bytes.
TEST_F(CupsQueueTest, SubmitWithoutFormatPrintsRawBytes) {
  ASSERT_EQ(app_.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string()), "");
  const std::vector<std::uint8_t> ticket = RawTicket();
  const fs::path file = app_.Folder() / "ticket.bin";
  WriteBytes(file, ticket);
  const ProcessResult submitted = app_.Command({"submit", "-d", "receipt", file.string()});
  ASSERT_EQ(submitted.exitCode, 0) << submitted.output << app_.Log();
  ASSERT_TRUE(WaitForSettledFile(CaptureFile(), 20s)) << app_.Log();
  EXPECT_EQ(ReadWholeFile(CaptureFile()), ticket);
}

// The virtual printer on a pseudo-terminal, for tests that take its paper.
class EmulatedPrinterTest : public CupsQueueTest {
 protected:
  void SetUp() override {
    CupsQueueTest::SetUp();
    ASSERT_TRUE(emulator_.Open());
  }

  PtyEmulator emulator_{app_.Folder() / "pages"};
};

// The printer's printer-state-reasons, from Get-Printer-Attributes.
std::vector<std::string> PrinterReasons(int port, const std::string& printer) {
  std::vector<std::string> reasons;
  http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (http == nullptr) return reasons;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string resource = "/ipp/print/" + printer;
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + resource;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-reasons");
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());
  ipp_attribute_t* attr = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; i < ippGetCount(attr); ++i) reasons.emplace_back(ippGetString(attr, i, nullptr));
  ippDelete(response);
  httpClose(http);
  return reasons;
}

struct ReasonCase {
  const char* name;
  vprinter::PrinterCondition condition;
  std::vector<std::string> reasons;
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

// Asks until the reasons are the expected ones (an idle printer is read
// every 5 seconds); the last answer.
std::vector<std::string> WaitForPrinterReasons(int port, const std::string& printer,
                                               const std::vector<std::string>& expected) {
  std::vector<std::string> reasons = PrinterReasons(port, printer);
  const auto deadline = Clock::now() + 15s;
  while (reasons != expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    reasons = PrinterReasons(port, printer);
  }
  return reasons;
}

class ReasonKeywordTest : public EmulatedPrinterTest, public ::testing::WithParamInterface<ReasonCase> {};

// What CUPS and desktops act on: each reason with its severity.
TEST_P(ReasonKeywordTest, PrinterStateReasonsCarryTheirSeverity) {
  ASSERT_EQ(app_.AddPrinter("receipt", "pelcor_80mm", emulator_.SerialUri()), "");
  emulator_.Printer().SetCondition(GetParam().condition);
  EXPECT_EQ(WaitForPrinterReasons(app_.Port(), "receipt", GetParam().reasons), GetParam().reasons);
}

vprinter::PrinterCondition Condition(bool nearEnd, bool end, bool coverOpen) {
  vprinter::PrinterCondition condition;
  condition.paperNearEnd = nearEnd;
  condition.paperEnd = end;
  condition.coverOpen = coverOpen;
  return condition;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ReasonKeywordTest,
    ::testing::Values(ReasonCase{"PaperOut", Condition(false, true, false), {"media-empty-error"}},
                      ReasonCase{"PaperLow", Condition(true, false, false), {"media-low-warning"}},
                      ReasonCase{"CoverOpen", Condition(false, false, true), {"cover-open-error"}},
                      ReasonCase{"CoverOpenWithoutPaper", Condition(false, true, true),
                                 {"cover-open-error", "media-empty-error"}}),
    [](const ::testing::TestParamInfo<ReasonCase>& param) { return std::string(param.param.name); });

// A job sent while the paper is out waits; `lpstat -p -l` tells why; the
// job prints once the paper is back.
TEST_F(EmulatedPrinterTest, PaperOutShowsInLpstatAndTheJobPrintsOnceThePaperIsBack) {
  AddQueue("Receipt", "pelcor_80mm", emulator_.SerialUri());
  emulator_.Printer().SetCondition(Condition(false, true, false));
  const fs::path file = cups_.Folder() / "ticket.bin";
  WriteBytes(file, RawTicket());
  const int jobId = Submit("Receipt", file, {"-o", "raw"});
  ASSERT_GT(jobId, 0);

  std::string status;
  const auto deadline = Clock::now() + 30s;
  do {
    std::this_thread::sleep_for(250ms);
    status = cups_.Client("lpstat", {"-l", "-p", "Receipt"}).output;
  } while (status.find("media-empty-error") == std::string::npos && Clock::now() < deadline);
  EXPECT_NE(status.find("media-empty-error"), std::string::npos) << status << cups_.ErrorLog();
  EXPECT_EQ(cups_.JobState(jobId), "processing");
  EXPECT_TRUE(emulator_.Printer().PagesWritten().empty()) << "printed onto a printer without paper";

  emulator_.Printer().SetCondition({});
  EXPECT_EQ(cups_.WaitForJobEnd(jobId, kJobLimit), "completed") << cups_.ErrorLog() << app_.Log();
  EXPECT_EQ(emulator_.Printer().PagesWritten().size(), 1u);
  status = cups_.Client("lpstat", {"-l", "-p", "Receipt"}).output;
  EXPECT_EQ(status.find("media-empty-error"), std::string::npos) << status;
  const std::vector<std::string> none{"none"};
  EXPECT_EQ(WaitForPrinterReasons(app_.Port(), "receipt", none), none);
}

}  // namespace
}  // namespace pelcor::test
