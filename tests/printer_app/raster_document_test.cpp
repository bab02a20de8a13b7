// Raster documents of every size the printer may be sent, through ipptool:
// narrower and wider than the roll, one row and a hundred thousand, every
// colour space advertised, and documents that lie about their size. Each is
// printed right (fitted to the roll's width, ink where the page has it) or
// ends aborted with its reason, and the server goes on serving. This suite
// also runs with the server built under AddressSanitizer.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "gs_v0_stream.h"
#include "raster_file.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRollDots = 576;

// The left half of the page is black, the right half white.
RowFiller LeftHalfBlack(int width) {
  return [width](int, Rgba* row) {
    for (int x = 0; x < width; ++x) row[x] = x < width / 2 ? kBlack : kWhite;
  };
}

struct PageCase {
  RasterKind kind;
  int width;
  int height;
  std::string expectedState;       // "completed" or "aborted"
  std::string expectedReason = ""; // for aborted jobs
  int rowsWritten = -1;            // fewer than height: the header lies
};

std::string KindName(RasterKind kind) {
  switch (kind) {
    case RasterKind::kPwgBlack1: return "PwgBlack1";
    case RasterKind::kPwgGrey8: return "PwgGrey8";
    case RasterKind::kPwgSrgb8: return "PwgSrgb8";
    case RasterKind::kPwgGrey16: return "PwgGrey16";
    case RasterKind::kAppleGrey8: return "AppleGrey8";
    case RasterKind::kAppleSrgb8: return "AppleSrgb8";
  }
  return "Unknown";
}

void PrintTo(const PageCase& c, std::ostream* out) {
  *out << KindName(c.kind) << " " << c.width << "x" << c.height << " -> " << c.expectedState;
}

bool IsApple(RasterKind kind) { return kind == RasterKind::kAppleGrey8 || kind == RasterKind::kAppleSrgb8; }

std::string CaseName(const ::testing::TestParamInfo<PageCase>& info) {
  const PageCase& c = info.param;
  return KindName(c.kind) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) +
         (c.rowsWritten >= 0 ? "_Lying" : "");
}

class RasterDocumentTest : public ::testing::TestWithParam<PageCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + Capture().string()), "");
  }
  fs::path Capture() const { return server_.Folder() / "capture.bin"; }

  AppServer server_;
};

TEST_P(RasterDocumentTest, PrintsFittedToTheRollOrEndsWithItsReason) {
  const PageCase& c = GetParam();
  const fs::path document = server_.Folder() / "page.raster";
  const std::optional<int> rowsWritten = c.rowsWritten >= 0 ? std::optional<int>(c.rowsWritten) : std::nullopt;
  ASSERT_TRUE(WriteRasterFile(document, c.kind, c.width, c.height, LeftHalfBlack(c.width), rowsWritten));

  const ProcessResult result =
      RunIpptool(server_.PrinterUri("receipt"), kPrintAndWaitTest,
                 {{"filename", document.string()}, {"format", IsApple(c.kind) ? "image/urf" : "image/pwg-raster"}});
  EXPECT_EQ(LastJobState(result.output), c.expectedState) << result.output << server_.Log();
  ASSERT_TRUE(server_.Running()) << server_.Log();

  const PrintedStream printed = ReadPrintedStream(ReadWholeFile(Capture()));
  EXPECT_EQ(printed.error, "");
  if (c.expectedState != "completed") {
    EXPECT_NE(result.output.find(c.expectedReason), std::string::npos) << result.output;
    EXPECT_TRUE(printed.rows.empty()) << "a refused page reached the printer";
  } else {
    // Fitted: the page's width becomes the roll's, its height in proportion.
    const auto expectedRows = static_cast<std::size_t>((static_cast<long long>(c.height) * kRollDots + c.width - 1) / c.width);
    EXPECT_EQ(printed.widthBytes, kRollDots / 8);
    ASSERT_EQ(printed.rows.size(), expectedRows);
    // Ink on the left half, paper on the right (a dot's width of leeway at
    // the edge, where a scaled page's middle falls between two dots).
    for (std::size_t y = 0; y < printed.rows.size(); y += 1 + printed.rows.size() / 50) {
      const std::vector<bool>& row = printed.rows[y];
      for (int x = 0; x < kRollDots; ++x) {
        if (x >= kRollDots / 2 - 2 && x <= kRollDots / 2 + 1) continue;
        ASSERT_EQ(row[static_cast<std::size_t>(x)], x < kRollDots / 2) << "row " << y << " dot " << x;
      }
    }
  }

  // The server still prints: a small page after each case.
  const fs::path next = server_.Folder() / "next.pwg";
  ASSERT_TRUE(WriteRasterFile(next, RasterKind::kPwgBlack1, kRollDots, 24, LeftHalfBlack(kRollDots)));
  const ProcessResult after =
      RunIpptool(server_.PrinterUri("receipt"), kPrintAndWaitTest, {{"filename", next.string()}, {"format", "image/pwg-raster"}});
  EXPECT_EQ(LastJobState(after.output), "completed") << after.output << server_.Log();
}

// An 80 mm page sent to a 58 mm printer, twice (the second job used to
// find the server's memory already corrupted by the first): both are
// fitted to the 384-dot roll.
TEST(NarrowRollTest, AWiderGreyPageIsFittedToA58mmRollEveryTime) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  const fs::path capture = server.Folder() / "capture.bin";
  ASSERT_EQ(server.AddPrinter("narrow", "pelcor_58mm", "pelcor-file:" + capture.string()), "");
  const fs::path document = server.Folder() / "page.pwg";
  ASSERT_TRUE(WriteRasterFile(document, RasterKind::kPwgGrey8, 576, 120, LeftHalfBlack(576)));
  for (int round = 0; round < 2; ++round) {
    const ProcessResult result = RunIpptool(server.PrinterUri("narrow"), kPrintAndWaitTest,
                                            {{"filename", document.string()}, {"format", "image/pwg-raster"}});
    EXPECT_EQ(LastJobState(result.output), "completed") << result.output << server.Log();
    const PrintedStream printed = ReadPrintedStream(ReadWholeFile(capture));
    EXPECT_EQ(printed.widthBytes, 384 / 8);
    ASSERT_EQ(printed.rows.size(), 80u);  // 120 rows at two thirds
    EXPECT_TRUE(printed.rows[40][10]);
    EXPECT_FALSE(printed.rows[40][300]);
  }
  EXPECT_TRUE(server.Running());
}

std::vector<PageCase> OneRowPages() {
  std::vector<PageCase> cases;
  for (RasterKind kind : {RasterKind::kPwgBlack1, RasterKind::kPwgGrey8, RasterKind::kPwgSrgb8, RasterKind::kAppleGrey8,
                          RasterKind::kAppleSrgb8}) {
    for (int width : {8, 576, 577, 1725, 10000}) cases.push_back({kind, width, 1, "completed"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OneRow, RasterDocumentTest, ::testing::ValuesIn(OneRowPages()), CaseName);

INSTANTIATE_TEST_SUITE_P(
    HundredThousandRows, RasterDocumentTest,
    ::testing::Values(
        // 8 dots fitted to 576 would be 7.2 million rows: far more paper than any receipt.
        PageCase{RasterKind::kPwgGrey8, 8, 100000, "aborted", "document-unprintable-error"},
        PageCase{RasterKind::kPwgBlack1, 576, 100000, "completed"},
        PageCase{RasterKind::kAppleSrgb8, 577, 100000, "completed"},
        PageCase{RasterKind::kPwgSrgb8, 1725, 100000, "completed"},
        PageCase{RasterKind::kPwgGrey8, 10000, 100000, "completed"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LyingHeaders, RasterDocumentTest,
    ::testing::Values(PageCase{RasterKind::kPwgGrey8, 1725, 100000, "aborted", "document-format-error", 10},
                      PageCase{RasterKind::kAppleGrey8, 576, 5000, "aborted", "document-format-error", 0},
                      PageCase{RasterKind::kPwgBlack1, 576, 64, "aborted", "document-format-error", 63}),
    CaseName);

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// A page of "receipt": short dark lines at changing places, white between
// and around them.
RowFiller ReceiptLines(int width) {
  return [width](int y, Rgba* row) {
    const int line = y / 40;
    const int left = 20 + (line * 70) % 300;
    const bool inked = y % 40 < 24;
    for (int x = 0; x < width; ++x) row[x] = inked && x >= left && x < left + 120 + (line % 3) * 60 ? kBlack : kWhite;
  };
}

vprinter::Page PaperOf(const std::vector<std::uint8_t>& bytes) {
  const vprinter::RenderResult result = vprinter::Render(bytes);
  EXPECT_EQ(result.pages.size(), 1u);
  return result.pages.empty() ? vprinter::Page(kRollDots) : result.pages.front();
}

// The bytes of one receipt page printed by a server started with these
// options (one server at a time: the sub-commands find the server that the
// environment names).
std::vector<std::uint8_t> PrintedBy(const std::vector<std::string>& options) {
  AppServer server(options);
  EXPECT_TRUE(server.Running()) << server.Log();
  const fs::path capture = server.Folder() / "capture.bin";
  EXPECT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + capture.string()), "");
  const fs::path document = server.Folder() / "page.pwg";
  EXPECT_TRUE(WriteRasterFile(document, RasterKind::kPwgBlack1, kRollDots, 600, ReceiptLines(kRollDots)));
  const ProcessResult result = RunIpptool(server.PrinterUri("receipt"), kPrintAndWaitTest,
                                          {{"filename", document.string()}, {"format", "image/pwg-raster"}});
  EXPECT_EQ(LastJobState(result.output), "completed") << result.output << server.Log();
  return ReadWholeFile(capture);
}

// The server's default, compact raster, prints the page exactly as the
// full-width bands of raster-encoding=plain do, in fewer bytes.
TEST(CompactRasterTest, TheDefaultPrintsTheSamePaperAsPlainInFewerBytes) {
  const std::vector<std::uint8_t> plain = PrintedBy({});  // the tests' servers are started plain
  const std::vector<std::uint8_t> compact = PrintedBy({"raster-encoding=compact"});
  ASSERT_FALSE(plain.empty());
  EXPECT_LT(compact.size() * 2, plain.size());
  const vprinter::Page a = PaperOf(plain);
  const vprinter::Page b = PaperOf(compact);
  ASSERT_EQ(a.Length(), b.Length());
  ASSERT_TRUE(a.HasInk());
  for (int y = 0; y < a.Length(); ++y) {
    ASSERT_TRUE(std::equal(a.Row(y), a.Row(y) + a.BytesPerRow(), b.Row(y))) << "row " << y;
  }
}

TEST(CompactRasterTest, AnUnknownEncodingStopsTheServerAtStart) {
  AppServer server(std::vector<std::string>{"raster-encoding=tiny"});
  EXPECT_FALSE(server.Running());
}

}  // namespace
}  // namespace pelcor::test
