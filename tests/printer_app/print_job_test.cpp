// Jobs sent with ipptool to a running server, read back from the file the
// printer's device wrote: pictures as GS v 0 bands dot for dot, the cut and
// drawer commands where the job asked for them, raw jobs byte for byte, and
// a device that breaks off in the middle of a job.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "gs_v0_stream.h"
#include "picture_dots.h"
#include "raster_file.h"
#include "support/image_writers.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A receipt picture with fine detail: blocks, one-dot lines, a sparse
// pattern; white rows above and below it, which the printer must not feed.
RowFiller ReceiptPicture(int width) {
  return [width](int y, Rgba* row) {
    for (int x = 0; x < width; ++x) {
      bool black = false;
      if (y >= 16 && y < 48) black = (x / 16) % 2 == 0;                 // blocks
      else if (y == 60) black = true;                                  // a full-width rule
      else if (y >= 64 && y < 160) black = (x * 7 + y * 3) % 11 == 0;  // sparse dots
      else if (y >= 170 && y < 172) black = x >= width / 3 && x < width / 2;
      row[x] = black ? kBlack : kWhite;
    }
  };
}

// For JPEG: only blocks on the 16-dot grid, so that every 8 x 8 block of the
// file holds one colour and decodes back to it.
RowFiller BlockPicture(int width) {
  return [width](int y, Rgba* row) {
    for (int x = 0; x < width; ++x) {
      const bool black = y >= 16 && y < 208 && ((x / 16) + (y / 16)) % 3 == 0;
      row[x] = black ? kBlack : kWhite;
    }
  };
}

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    fs::create_directories(OutputFolder());
  }

  fs::path OutputFolder() const { return server_.Folder() / "device"; }
  // PAPPL's file device writes each job into <folder>/<job-name>.prn.
  fs::path JobOutput(const std::string& jobName) const { return OutputFolder() / (jobName + ".prn"); }
  // pelcor's capture file: emptied as each job opens it.
  fs::path CaptureFile() const { return server_.Folder() / "capture.bin"; }
  std::string CaptureUri() const { return "pelcor-file:" + CaptureFile().string(); }

  void AddPrinter(const std::string& name, const std::string& driver, const std::string& deviceUri) {
    ASSERT_EQ(server_.AddPrinter(name, driver, deviceUri), "");
  }

  // Prints and waits until the job has ended; the job-state keyword.
  std::string Print(const std::string& printer, const fs::path& file, const std::string& format,
                    const std::string& jobName, std::vector<std::pair<std::string, std::string>> more = {}) {
    more.insert(more.end(), {{"filename", file.string()}, {"format", format}, {"jobname", jobName}});
    const ProcessResult result = RunIpptool(server_.PrinterUri(printer), kPrintAndWaitTest, more);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return LastJobState(result.output);
  }

  PrintedStream PrintedBy(const std::string& jobName) {
    const fs::path output = JobOutput(jobName);
    EXPECT_TRUE(WaitForSettledFile(output, 5s)) << output;
    return ReadPrintedStream(ReadWholeFile(output));
  }
  // The last job's bytes in the capture file (the job has ended).
  PrintedStream Captured() { return ReadPrintedStream(ReadWholeFile(CaptureFile())); }

  AppServer server_;
};

// Every certain dot of the picture equals the printed dot, row for row.
void ExpectSameDots(const ExpectedDots& expected, const PrintedStream& printed) {
  EXPECT_EQ(DotDifferences(expected, printed), "");
}

std::vector<std::string> Expected(std::initializer_list<const char*> before, std::size_t bands,
                                  std::initializer_list<const char*> after) {
  std::vector<std::string> commands(before.begin(), before.end());
  commands.insert(commands.end(), bands, "GS v 0");
  commands.insert(commands.end(), after.begin(), after.end());
  return commands;
}

struct PictureCase {
  const char* driver;
  int width;
  bool jpeg;
  const char* claimedFormat = nullptr;  // the job's document-format when not the file's own
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.driver << (c.jpeg ? " JPEG" : " PNG") << (c.claimedFormat != nullptr ? " sent as " : "")
       << (c.claimedFormat != nullptr ? c.claimedFormat : "");
}

class PicturePrintTest : public PrintJobTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PicturePrintTest, PrintsThePictureDotForDotThenCuts) {
  const PictureCase& c = GetParam();
  AddPrinter("receipt", c.driver, CaptureUri());
  const fs::path picture = server_.Folder() / (c.jpeg ? "picture.jpg" : "picture.png");
  const int height = 240;
  ASSERT_TRUE(c.jpeg ? WriteJpeg(picture, c.width, height, BlockPicture(c.width), 100)
                     : WritePng(picture, c.width, height, ReceiptPicture(c.width)));
  const auto expected = ExpectedDotsOf(picture);
  ASSERT_TRUE(expected.has_value());

  const char* format = c.claimedFormat != nullptr ? c.claimedFormat : c.jpeg ? "image/jpeg" : "image/png";
  EXPECT_EQ(Print("receipt", picture, format, "picture"), "completed") << server_.Log();

  const PrintedStream printed = Captured();
  ExpectSameDots(*expected, printed);
  const std::size_t bands = (expected->rows.size() + 23) / 24;
  EXPECT_EQ(printed.commands, Expected({"ESC @"}, bands, {"GS V 66 0"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, PicturePrintTest,
                         ::testing::Values(PictureCase{"pelcor_80mm", 576, false},
                                           PictureCase{"pelcor_80mm", 576, true},
                                           PictureCase{"pelcor_58mm", 384, false},
                                           PictureCase{"pelcor_58mm", 384, true}));

// The content decides, not the format the job claims: a JPEG sent as
// image/png and a PNG sent as image/jpeg print like any other.
INSTANTIATE_TEST_SUITE_P(ClaimedFormat, PicturePrintTest,
                         ::testing::Values(PictureCase{"pelcor_80mm", 576, true, "image/png"},
                                           PictureCase{"pelcor_58mm", 384, false, "image/jpeg"}));

// Raster documents, as IPP clients (CUPS among them) send them, as wide as
// the roll: every dot as it is, whatever the colour space.
struct RasterCase {
  const char* driver;
  int width;
  RasterKind kind;
  const char* format;
};

class RasterPrintTest : public PrintJobTest, public ::testing::WithParamInterface<RasterCase> {};

TEST_P(RasterPrintTest, PrintsTheRasterDotForDotThenCuts) {
  const RasterCase& c = GetParam();
  AddPrinter("receipt", c.driver, CaptureUri());
  const int height = 240;
  const fs::path document = server_.Folder() / "page.raster";
  ASSERT_TRUE(WriteRasterFile(document, c.kind, c.width, height, ReceiptPicture(c.width)));
  // The same dots as a picture file, read back for the expected dots.
  const fs::path picture = server_.Folder() / "page.png";
  ASSERT_TRUE(WritePng(picture, c.width, height, ReceiptPicture(c.width)));
  const auto expected = ExpectedDotsOf(picture);
  ASSERT_TRUE(expected.has_value());

  EXPECT_EQ(Print("receipt", document, c.format, "raster"), "completed") << server_.Log();

  const PrintedStream printed = Captured();
  ExpectSameDots(*expected, printed);
  const std::size_t bands = (expected->rows.size() + 23) / 24;
  EXPECT_EQ(printed.commands, Expected({"ESC @"}, bands, {"GS V 66 0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RasterPrintTest,
    ::testing::Values(RasterCase{"pelcor_80mm", 576, RasterKind::kPwgBlack1, "image/pwg-raster"},
                      RasterCase{"pelcor_80mm", 576, RasterKind::kPwgGrey8, "image/pwg-raster"},
                      RasterCase{"pelcor_80mm", 576, RasterKind::kPwgSrgb8, "image/pwg-raster"},
                      RasterCase{"pelcor_80mm", 576, RasterKind::kPwgGrey16, "image/pwg-raster"},
                      RasterCase{"pelcor_80mm", 576, RasterKind::kAppleGrey8, "image/urf"},
                      RasterCase{"pelcor_80mm", 576, RasterKind::kAppleSrgb8, "image/urf"},
                      RasterCase{"pelcor_58mm", 384, RasterKind::kPwgGrey8, "image/pwg-raster"}));

struct ChoiceCase {
  const char* drawer;
  const char* cut;
  std::vector<std::string> before;
  std::vector<std::string> after;
};

class JobChoiceTest : public PrintJobTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(JobChoiceTest, DrawerAndCutComeWhereTheJobAsks) {
  const ChoiceCase& c = GetParam();
  AddPrinter("receipt", "pelcor_80mm", CaptureUri());
  const fs::path picture = server_.Folder() / "picture.png";
  ASSERT_TRUE(WritePng(picture, 576, 240, ReceiptPicture(576)));
  EXPECT_EQ(Print("receipt", picture, "image/png", "choices", {{"drawer", c.drawer}, {"cut", c.cut}}), "completed");

  PrintedStream printed = Captured();
  ASSERT_EQ(printed.error, "");
  std::vector<std::string> expected = c.before;
  const auto bands = static_cast<std::size_t>(std::count(printed.commands.begin(), printed.commands.end(), "GS v 0"));
  EXPECT_GT(bands, 0u);
  expected.insert(expected.end(), bands, "GS v 0");
  expected.insert(expected.end(), c.after.begin(), c.after.end());
  EXPECT_EQ(printed.commands, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, JobChoiceTest,
    ::testing::Values(ChoiceCase{"none", "job", {"ESC @"}, {"GS V 66 0"}},
                      ChoiceCase{"before", "job", {"ESC @", "ESC p"}, {"GS V 66 0"}},
                      ChoiceCase{"after", "page", {"ESC @"}, {"GS V 66 0", "ESC p"}},
                      ChoiceCase{"after", "none", {"ESC @"}, {"ESC p"}}));

// The drawer's pulse (ESC p 0 t1 t2, in 2 ms steps): 50 ms on and 500 ms off
// unless the server was started with -o drawer-pulse=ON,OFF; a pulse the
// printer cannot count stops the server at its start.
struct PulseCase {
  std::vector<std::string> serverOptions;
  bool starts;
  std::vector<std::uint8_t> pulse;
};

class DrawerPulseTest : public ::testing::TestWithParam<PulseCase> {};

TEST_P(DrawerPulseTest, TheServersPulseOpensTheDrawer) {
  const PulseCase& c = GetParam();
  AppServer server(c.serverOptions);
  ASSERT_EQ(server.Running(), c.starts) << server.Log();
  if (!c.starts) return;
  const fs::path capture = server.Folder() / "capture.bin";
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + capture.string()), "");
  const fs::path picture = server.Folder() / "picture.png";
  ASSERT_TRUE(WritePng(picture, 576, 48, ReceiptPicture(576)));
  const ProcessResult result =
      RunIpptool(server.PrinterUri("receipt"), kPrintAndWaitTest,
                 {{"filename", picture.string()}, {"format", "image/png"}, {"drawer", "before"}, {"cut", "none"}});
  ASSERT_EQ(LastJobState(result.output), "completed") << result.output << server.Log();
  const std::vector<std::uint8_t> bytes = ReadWholeFile(capture);
  ASSERT_GE(bytes.size(), 7u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 2, bytes.begin() + 7), c.pulse) << "after ESC @";
}

INSTANTIATE_TEST_SUITE_P(
    Pulses, DrawerPulseTest,
    ::testing::Values(PulseCase{{}, true, {0x1B, 0x70, 0x00, 0x19, 0xFA}},
                      PulseCase{{"drawer-pulse=448,480"}, true, {0x1B, 0x70, 0x00, 0xE0, 0xF0}},
                      PulseCase{{"drawer-pulse=3,0"}, true, {0x1B, 0x70, 0x00, 0x02, 0x00}},
                      PulseCase{{"drawer-pulse=600,100"}, false, {}},
                      PulseCase{{"drawer-pulse=100"}, false, {}}));

TEST_F(PrintJobTest, RawJobReachesThePrinterByteForByte) {
  AddPrinter("receipt", "pelcor_80mm", CaptureUri());
  std::vector<std::uint8_t> bytes(20000);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const fs::path job = server_.Folder() / "pos.bin";
  {
    std::ofstream out(job, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(Print("receipt", job, "application/vnd.escpos", "raw"), "completed") << server_.Log();
  EXPECT_EQ(ReadWholeFile(CaptureFile()), bytes);
}

// PAPPL's own file device on a folder: each job's file is named after the
// job, and the one for this job leads to /dev/full, which takes
// no byte: that job's device fails as its first page goes out. The next job
// on the same printer and device must print whole.
TEST_F(PrintJobTest, DeviceThatFailsStopsTheJobWithAReasonAndThePrinterGoesOn) {
  AddPrinter("receipt", "pelcor_80mm", "file://" + OutputFolder().string());
  fs::create_symlink("/dev/full", JobOutput("broken"));
  const fs::path picture = server_.Folder() / "long.png";
  ASSERT_TRUE(WritePng(picture, 576, 2000, ReceiptPicture(576)));

  const ProcessResult broken = RunIpptool(
      server_.PrinterUri("receipt"), kPrintAndWaitTest,
      {{"filename", picture.string()}, {"format", "image/png"}, {"jobname", "broken"}});
  EXPECT_EQ(LastJobState(broken.output), "aborted") << broken.output << server_.Log();
  EXPECT_NE(broken.output.find("The printer stopped taking data."), std::string::npos) << broken.output;
  ASSERT_TRUE(server_.Running());

  EXPECT_EQ(Print("receipt", picture, "image/png", "whole"), "completed") << server_.Log();
  const PrintedStream printed = PrintedBy("whole");
  EXPECT_EQ(printed.error, "");
  ASSERT_FALSE(printed.commands.empty());
  EXPECT_EQ(printed.commands.back(), "GS V 66 0");
  EXPECT_EQ(printed.rows.size(), ExpectedDotsOf(picture)->rows.size());
}

}  // namespace
}  // namespace pelcor::test
