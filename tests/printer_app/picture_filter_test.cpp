// PNG and JPEG jobs read by pelcor's decoders (printer_app/picture_filter.cpp).
// A file that cannot be printed ends its job at once, aborted with the
// reason, without a byte reaching the printer, and the next job prints
// whole; the jobs queued behind it go on at once; transparent and
// interlaced PNG files print as their plain form would; a colour PNG prints
// by its lightness (PAPPL's own reader dithered its red alone).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "gs_v0_stream.h"
#include "picture_bytes.h"
#include "picture_dots.h"
#include "support/image_writers.h"
#include "support/printer_simulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Blocks on the 16-dot grid: decodes alike as PNG and JPEG.
RowFiller Blocks(int width) {
  return [width](int y, Rgba* row) {
    for (int x = 0; x < width; ++x) row[x] = ((x / 16) + (y / 16)) % 3 == 0 ? kBlack : kWhite;
  };
}

Bytes GoodPng(const fs::path& folder) {
  const fs::path file = folder / "good-source.png";
  return WritePng(file, 576, 96, Blocks(576)) ? ReadWholeFile(file) : Bytes{};
}

Bytes GoodJpeg(const fs::path& folder) {
  const fs::path file = folder / "good-source.jpg";
  return WriteJpeg(file, 576, 96, Blocks(576), 100) ? ReadWholeFile(file) : Bytes{};
}

Bytes FirstHalf(Bytes bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// One byte of the first picture data chunk changed: its CRC no longer
// matches.
Bytes PngWithBrokenCrc(const fs::path& folder) {
  Bytes png = GoodPng(folder);
  const std::size_t idat = Find(png, {'I', 'D', 'A', 'T'});
  if (idat + 20 >= png.size()) return {};
  png[idat + 14] ^= 0x5A;
  return png;
}

// A real JPEG whose frame header claims 65000 x 65000 pixels.
Bytes JpegClaimingHuge(const fs::path& folder) {
  Bytes jpeg = GoodJpeg(folder);
  const std::size_t frame = Find(jpeg, {0xFF, 0xC0});
  if (frame + 9 >= jpeg.size()) return {};
  for (std::size_t at : {frame + 5, frame + 7}) {  // height, then width
    jpeg[at] = 0xFD;
    jpeg[at + 1] = 0xE8;
  }
  return jpeg;
}

// Wider than PAPPL's picture limit (16384 columns), yet a file that
// pelcor's decoders open: the limit is checked before any row is decoded.
Bytes PngWiderThanTheLimit(const fs::path& folder) {
  const fs::path file = folder / "wide-source.png";
  return WritePng(file, 20000, 4, Filled(kWhite, 20000)) ? ReadWholeFile(file) : Bytes{};
}

const Bytes kText = [] {
  const std::string text = "Dear customer,\nthis letter is not a picture.\n";
  return Bytes(text.begin(), text.end());
}();

struct BadFileCase {
  const char* name;
  const char* format;
  std::function<Bytes(const fs::path& folder)> contents;
  const char* reason;
};

std::string CaseName(const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.name; }
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class PictureJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + CaptureFile().string()), "");
  }

  fs::path CaptureFile() const { return server_.Folder() / "capture.bin"; }

  // Waits until the job has ended (or the limit has passed); its last status.
  JobStatus WaitForEnd(int jobId, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    JobStatus status;
    while (std::chrono::steady_clock::now() < deadline) {
      status = GetJobStatus(server_.Port(), "receipt", jobId);
      if (status.state == "aborted" || status.state == "canceled" || status.state == "completed") break;
      std::this_thread::sleep_for(50ms);
    }
    return status;
  }

  // A good picture, printed and read back whole from the capture file.
  void ExpectAGoodPictureToPrintWhole() {
    const fs::path good = server_.Folder() / "good.png";
    ASSERT_TRUE(WritePng(good, 576, 96, Blocks(576)));
    const ProcessResult printed = RunIpptool(
        server_.PrinterUri("receipt"), kPrintAndWaitTest, {{"filename", good.string()}, {"format", "image/png"}, {"jobname", "good"}});
    EXPECT_EQ(LastJobState(printed.output), "completed") << printed.output << server_.Log();
    const auto expected = ExpectedDotsOf(good);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(DotDifferences(*expected, ReadPrintedStream(ReadWholeFile(CaptureFile()))), "");
  }

  AppServer server_;
};

class BadPictureTest : public PictureJobTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadPictureTest, JobEndsAbortedAtOnceWithNothingPrintedAndTheNextJobPrints) {
  const BadFileCase& c = GetParam();
  const fs::path bad = server_.Folder() / "bad";
  const Bytes contents = c.contents(server_.Folder());
  ASSERT_FALSE(contents.empty()) << "the bad file was not made";
  ASSERT_TRUE(WriteBytes(bad, contents));

  const int jobId = SubmitJob(server_.Port(), "receipt", bad, c.format, "bad");
  ASSERT_GT(jobId, 0) << server_.Log();
  const JobStatus status = WaitForEnd(jobId, 5s);
  EXPECT_EQ(status.state, "aborted") << server_.Log();
  EXPECT_NE(std::find(status.reasons.begin(), status.reasons.end(), c.reason), status.reasons.end())
      << "reasons: " << ::testing::PrintToString(status.reasons);
  EXPECT_FALSE(status.message.empty());
  EXPECT_TRUE(ReadWholeFile(CaptureFile()).empty()) << "the refused job sent bytes to the printer";

  ExpectAGoodPictureToPrintWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPictureTest,
    ::testing::Values(
        BadFileCase{"TextAsPng", "image/png", [](const fs::path&) { return kText; }, "document-format-error"},
        BadFileCase{"TextAsJpeg", "image/jpeg", [](const fs::path&) { return kText; }, "document-format-error"},
        BadFileCase{"TruncatedPng", "image/png", [](const fs::path& f) { return FirstHalf(GoodPng(f)); },
                    "document-format-error"},
        BadFileCase{"TruncatedJpeg", "image/jpeg", [](const fs::path& f) { return FirstHalf(GoodJpeg(f)); },
                    "document-format-error"},
        BadFileCase{"PngWithBrokenCrc", "image/png", PngWithBrokenCrc, "document-format-error"},
        BadFileCase{"PngClaiming100000Square", "image/png",
                    [](const fs::path&) { return PngClaiming(100000, 100000); }, "document-format-error"},
        BadFileCase{"JpegClaiming65000Square", "image/jpeg", JpegClaimingHuge, "document-format-error"},
        BadFileCase{"PngWiderThanTheLimit", "image/png", PngWiderThanTheLimit, "document-unprintable-error"}),
    CaseName);

// An empty document never becomes a job: the server refuses the request
// itself ("No file in request"), and the printer goes on.
TEST_F(PictureJobTest, EmptyFileIsRefusedAsItArrivesAndTheNextJobPrints) {
  const fs::path empty = server_.Folder() / "empty.png";
  ASSERT_TRUE(WriteBytes(empty, {}));
  EXPECT_EQ(SubmitJob(server_.Port(), "receipt", empty, "image/png", "empty"), 0);
  ExpectAGoodPictureToPrintWhole();
}

// Blocks in black; between them, where Blocks has white, a colour that
// the file marks fully transparent: transparent black, which prints black
// if the alpha is lost.
RowFiller BlocksOverTransparentBlack(int width) {
  return [width, blocks = Blocks(width)](int y, Rgba* row) {
    blocks(y, row);
    for (int x = 0; x < width; ++x) {
      if (row[x].red != 0) row[x] = Rgba{0, 0, 0, 0};
    }
  };
}

struct PngVariant {
  const char* name;
  PngOptions options;
};

void PrintTo(const PngVariant& v, std::ostream* out) { *out << v.name; }
std::string VariantName(const ::testing::TestParamInfo<PngVariant>& info) { return info.param.name; }

class PngVariantTest : public PictureJobTest, public ::testing::WithParamInterface<PngVariant> {};

// Each variant prints exactly as the plain, opaque picture of the same
// blocks would: transparency over white, interlaced rows in their places.
TEST_P(PngVariantTest, PrintsAsThePlainPictureWould) {
  const PngVariant& v = GetParam();
  const fs::path plain = server_.Folder() / "plain.png";
  ASSERT_TRUE(WritePng(plain, 576, 120, Blocks(576)));
  const fs::path variant = server_.Folder() / "variant.png";
  ASSERT_TRUE(WritePng(variant, 576, 120, v.options.withAlpha ? BlocksOverTransparentBlack(576) : Blocks(576),
                       v.options));

  const ProcessResult result = RunIpptool(server_.PrinterUri("receipt"), kPrintAndWaitTest,
                                          {{"filename", variant.string()}, {"format", "image/png"}, {"jobname", "v"}});
  EXPECT_EQ(LastJobState(result.output), "completed") << result.output << server_.Log();
  const auto expected = ExpectedDotsOf(plain);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(DotDifferences(*expected, ReadPrintedStream(ReadWholeFile(CaptureFile()))), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, PngVariantTest,
                         ::testing::Values(PngVariant{"Transparent", PngOptions{true, {}, {}, false, {}}},
                                           PngVariant{"Interlaced", PngOptions{false, {}, {}, true, {}}},
                                           PngVariant{"InterlacedTransparent", PngOptions{true, {}, {}, true, {}}}),
                         VariantName);

// Asked to print without scaling, a picture prints at the resolution its
// file records: 144 x 24 pixels at 72 ppi are 406 x 67 dots at 203 dpi
// (unknown, it would be taken as 200 ppi: 146 dots across).
TEST_F(PictureJobTest, UnscaledPictureTakesTheResolutionItsFileRecords) {
  const fs::path picture = server_.Folder() / "at72.png";
  PngOptions at72;
  at72.pixelsPerMetre = std::pair{2835u, 2835u};
  ASSERT_TRUE(WritePng(picture, 144, 24, Filled(kBlack, 144), at72));

  const ProcessResult result =
      RunIpptool(server_.PrinterUri("receipt"), kPrintAndWaitTest,
                 {{"filename", picture.string()}, {"format", "image/png"}, {"jobname", "at72"}, {"scaling", "none"}});
  EXPECT_EQ(LastJobState(result.output), "completed") << result.output << server_.Log();
  const PrintedStream printed = ReadPrintedStream(ReadWholeFile(CaptureFile()));
  ASSERT_EQ(printed.error, "");
  EXPECT_EQ(printed.rows.size(), 67u);
  ASSERT_FALSE(printed.rows.empty());
  const std::vector<bool>& row = printed.rows.front();
  const auto first = std::find(row.begin(), row.end(), true);
  const auto last = std::find(row.rbegin(), row.rend(), true);
  EXPECT_EQ(std::distance(first, last.base()), 406);
}

// The share of black dots among the printed ones.
double InkShare(const PrintedStream& printed) {
  std::size_t black = 0;
  std::size_t all = 0;
  for (const std::vector<bool>& row : printed.rows) {
    black += static_cast<std::size_t>(std::count(row.begin(), row.end(), true));
    all += row.size();
  }
  return all == 0 ? 0.0 : static_cast<double>(black) / static_cast<double>(all);
}

// Pure red is a mid grey (lightness 76 of 255): it prints as a dithered
// grey, most dots black but not all. PAPPL's own PNG reader looked at the
// red alone, took it for white and printed nothing.
TEST(ColourPictureTest, RedPrintsAsTheGreyOfItsLightness) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  const fs::path capture = server.Folder() / "capture.bin";
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + capture.string()), "");
  const fs::path red = server.Folder() / "red.png";
  ASSERT_TRUE(WritePng(red, 576, 48, Filled(Rgba{255, 0, 0, 255}, 576)));

  const ProcessResult result = RunIpptool(server.PrinterUri("receipt"), kPrintAndWaitTest,
                                          {{"filename", red.string()}, {"format", "image/png"}, {"jobname", "red"}});
  EXPECT_EQ(LastJobState(result.output), "completed") << result.output << server.Log();
  const PrintedStream printed = ReadPrintedStream(ReadWholeFile(capture));
  ASSERT_EQ(printed.error, "");
  EXPECT_EQ(printed.rows.size(), 48u);
  const double ink = InkShare(printed);
  EXPECT_GT(ink, 0.55);
  EXPECT_LT(ink, 0.85);
}

// Jobs queued behind a refused picture: the refused job passes the
// printer's turn on as it ends, as a printed job does. The printer is the
// simulator with its paper out, so that the first (raw) job is printing
// while the refused one and a third queue behind it.
TEST(RefusedPictureQueueTest, TheJobBehindARefusedPictureStartsAsItEnds) {
  PrinterSimulator printer;
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("counter", "pelcor_80mm", "serial:" + printer.DevicePath()), "");
  printer.SetStatus(2, 0x20);  // paper end: the printer stopped
  printer.SetStatus(4, 0x60);  // paper end sensors

  const auto submit = [&](const std::string& name, const Bytes& bytes, const char* format) {
    const fs::path file = server.Folder() / name;
    EXPECT_TRUE(WriteBytes(file, bytes));
    return SubmitJob(server.Port(), "counter", file, format, name);
  };
  const std::string first = "<<FIRST>>\n";
  const std::string third = "<<THIRD>>\n";
  const int firstId = submit("first", Bytes(first.begin(), first.end()), "application/vnd.escpos");
  ASSERT_GT(firstId, 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (GetJobStatus(server.Port(), "counter", firstId).state != "processing" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  const int refusedId = submit("refused", kText, "image/png");
  const int thirdId = submit("third", Bytes(third.begin(), third.end()), "application/vnd.escpos");
  ASSERT_GT(refusedId, 0);
  ASSERT_GT(thirdId, 0);
  EXPECT_EQ(GetJobStatus(server.Port(), "counter", thirdId).state, "pending-held");

  printer.SetStatus(2, 0x00);
  printer.SetStatus(4, 0x00);
  JobStatus refused;
  while (refused.state != "aborted" && std::chrono::steady_clock::now() < deadline + 10s) {
    refused = GetJobStatus(server.Port(), "counter", refusedId);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(refused.state, "aborted") << server.Log();
  // Asked right after: the status timer (every 5 s) has had no chance to
  // start the queue instead.
  EXPECT_NE(GetJobStatus(server.Port(), "counter", thirdId).state, "pending-held") << server.Log();

  std::string text;
  const auto printedBy = std::chrono::steady_clock::now() + 10s;
  while (text.find(third) == std::string::npos && std::chrono::steady_clock::now() < printedBy) {
    std::this_thread::sleep_for(50ms);
    const Bytes line = printer.Received();
    text.assign(line.begin(), line.end());
  }
  EXPECT_LT(text.find(first), text.find(third)) << text;
  EXPECT_NE(text.find(third), std::string::npos) << text;
  EXPECT_EQ(text.find("Dear customer"), std::string::npos) << "the refused job reached the printer";
}

}  // namespace
}  // namespace pelcor::test
