// pelcor print --pdf as a person runs it: the pages chosen arrive at the
// printer as the library draws them; a refused document says why, exits 2
// and sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "pdf/pdf_builder.h"
#include "pelcor.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

// The shell splits the arguments, so paths in them must hold no spaces or special characters.
// Standard error is folded into the output, which lets a test find the reason for a refusal there.
ProcessResult RunPrint(const std::string& arguments) {
  return RunToEnd({"/bin/sh", "-c", std::string(PELCOR_COMMAND) + " print " + arguments + " 2>&1"});
}

// Page `index` drawn by the library, as rows of dots.
std::vector<std::vector<bool>> Drawn(const std::filesystem::path& path, int index, int width) {
  ZqPdf* pdf = nullptr;
  EXPECT_EQ(ZqOpenPdf(path.c_str(), &pdf, nullptr, 0), ZQ_STATUS_OK);
  ZqPdfPage page{};
  EXPECT_EQ(ZqRenderPdfPage(pdf, index, width, nullptr, &page, nullptr, 0), ZQ_STATUS_OK);
  std::vector<std::vector<bool>> rows;
  for (int y = 0; y < page.height; ++y) {
    rows.emplace_back(static_cast<std::size_t>(width));
    // The leftmost dot is the highest bit of its byte: x = 10 reads byte 1 with mask 0x20.
    for (int x = 0; x < width; ++x) rows.back()[x] = (page.bits[y * page.bytesPerRow + x / 8] & (0x80 >> (x % 8))) != 0;
  }
  ZqFreePdfPage(&page);
  ZqClosePdf(pdf);
  return rows;
}

// Plays the captured printer bytes through the virtual printer and reads the paper back in the
// same form as Drawn. Unless the job yields exactly one page it returns no rows, so a comparison
// with real dots fails.
std::vector<std::vector<bool>> Paper(const std::filesystem::path& capture, int width) {
  vprinter::PrinterConfig config;
  config.widthDots = width;
  const vprinter::RenderResult result = vprinter::Render(ReadFileBytes(capture), config);
  std::vector<std::vector<bool>> rows;
  if (result.pages.size() != 1) return rows;
  const vprinter::Page& page = result.pages.front();
  for (int y = 0; y < page.Length(); ++y) {
    rows.emplace_back(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) rows.back()[x] = page.Dot(x, y);
  }
  return rows;
}

// The two pages differ in shape and content, so asking for 2,1 shows that the order given is kept.
// The expected paper is index 1 followed directly by index 0, both 384 dots wide; a blank row
// added between them would fail the comparison.
TEST(PdfCommand, ChosenPagesAtTheProfilesWidth) {
  TempWorkDir dir;
  const std::filesystem::path pdf = dir.Path() / "two.pdf";
  const std::filesystem::path capture = dir.Path() / "job.bin";
  ASSERT_TRUE(WriteFileText(pdf, BuildPdf({{298, 420, InvoiceContent(298, 420)},
                                           {400, 100, BannerContent("SECOND", 10, 30, 40)}})));
  const auto run = RunPrint("--to file:" + capture.string() + " --profile generic-58mm --pdf " + pdf.string() +
                            " --pages 2,1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::vector<bool>> expected = Drawn(pdf, 1, 384);
  const auto first = Drawn(pdf, 0, 384);
  expected.insert(expected.end(), first.begin(), first.end());
  EXPECT_EQ(Paper(capture, 384), expected);
}

// Each case must fail before the first byte leaves. The text placed ahead of the locked document
// must not be printed, and in the tall document page 1 is an ordinary page, so the trouble on page
// 2 has to be found before page 1 is sent.
TEST(PdfCommand, RefusedWithTheReasonAndNothingSent) {
  TempWorkDir dir;
  const std::filesystem::path pdf = dir.Path() / "locked.pdf";
  const std::filesystem::path capture = dir.Path() / "job.bin";
  ASSERT_TRUE(WriteFileText(pdf, BuildPdf({{}}, true)));
  const std::filesystem::path tall = dir.Path() / "tall.pdf";
  ASSERT_TRUE(WriteFileText(tall, BuildPdf({{}, {595, 283465, ""}})));
  const struct {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"--text before --pdf " + pdf.string(), "encrypted"},
      {"--pdf " + tall.string() + " --cut", "page 2 would be"},
      {"--pdf " + tall.string() + " --pages 3", "page 3 was asked for"},
      {"--pdf " + tall.string() + " --pages 1-", "page list"},
  };
  for (const auto& c : cases) {
    const auto run = RunPrint("--to file:" + capture.string() + " " + c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(ReadFileBytes(capture).size(), 0u) << c.arguments;
  }
}

}  // namespace
}  // namespace pelcor::test
