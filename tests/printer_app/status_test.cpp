// The printer's real-time status through pelcor's serial: device scheme,
// against the printer simulator on a pseudo-terminal: a job waits while the
// paper is out and prints by itself once it is back; an open cover shows
// in the printer's reasons; a line that hangs up mid-job stops the job.
#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "gs_v0_stream.h"
#include "picture_dots.h"
#include "support/image_writers.h"
#include "support/printer_simulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint8_t kPaperEndStop = 0x20;  // DLE EOT 2, bit 5
constexpr std::uint8_t kCoverOpen = 0x04;     // DLE EOT 2, bit 2
constexpr std::uint8_t kPaperEnd = 0x60;      // DLE EOT 4, bits 5 and 6
constexpr std::uint8_t kOffline = 0x08;       // DLE EOT 1, bit 3

// Dots on every row from `top` down to `bottom`.
RowFiller Stripes(int width, int top, int bottom) {
  return [=](int y, Rgba* row) {
    for (int x = 0; x < width; ++x) row[x] = (y >= top && y < bottom && (x + y) % 5 == 0) ? kBlack : kWhite;
  };
}

class SerialStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("counter", "pelcor_80mm", "serial:" + printer_.DevicePath()), "");
    picture_ = server_.Folder() / "receipt.png";
    ASSERT_TRUE(WritePng(picture_, 576, 160, Stripes(576, 8, 120)));
  }

  std::string Reasons() {
    const ProcessResult result = RunIpptool(server_.PrinterUri("counter"),
                                            fs::path(PRINTER_APP_TEST_DIR) / "printer_reasons.test", {});
    const auto at = result.output.find("printer-state-reasons (");
    return at == std::string::npos ? "" : result.output.substr(at, result.output.find('\n', at) - at);
  }

  bool WaitForReasons(const std::string& word, bool present, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if ((Reasons().find(word) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  std::size_t BandsReceived() {
    const PrintedStream stream = ReadPrintedStream(printer_.Received());
    return static_cast<std::size_t>(std::count(stream.commands.begin(), stream.commands.end(), "GS v 0"));
  }

  PrinterSimulator printer_;
  AppServer server_;
  fs::path picture_;
};

TEST_F(SerialStatusTest, JobWaitsWhilePaperIsOutAndPrintsWhenItIsBack) {
  printer_.SetStatus(1, kOffline);
  printer_.SetStatus(2, kPaperEndStop);
  printer_.SetStatus(4, kPaperEnd);
  const ProcessResult submitted = server_.Command({"submit", "-d", "counter", picture_.string()});
  ASSERT_EQ(submitted.exitCode, 0) << submitted.output;

  EXPECT_TRUE(WaitForReasons("media-empty", true, 10s)) << Reasons();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(BandsReceived(), 0u) << "printed onto a printer without paper";
  EXPECT_NE(server_.Command({"jobs", "-d", "counter"}).output.find("processing"), std::string::npos);

  printer_.SetStatus(1, 0x00);
  printer_.SetStatus(2, 0x00);
  printer_.SetStatus(4, 0x00);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (server_.Command({"jobs", "-d", "counter"}).output.find("completed") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  // The job may end while its last bytes still cross the line.
  PrintedStream printed = ReadPrintedStream(printer_.Received());
  while ((PaperCommands(printed).empty() || PaperCommands(printed).back() != "GS V 66 0") &&
         std::chrono::steady_clock::now() < deadline + 5s) {
    std::this_thread::sleep_for(50ms);
    printed = ReadPrintedStream(printer_.Received());
  }
  ASSERT_EQ(printed.error, "");
  EXPECT_EQ(printed.rows.size(), ExpectedDotsOf(picture_)->rows.size())
      << server_.Log();
  const std::vector<std::string> paper = PaperCommands(printed);
  ASSERT_FALSE(paper.empty());
  EXPECT_EQ(paper.back(), "GS V 66 0");
  EXPECT_TRUE(WaitForReasons("media-empty", false, 10s)) << Reasons();
}

TEST_F(SerialStatusTest, CoverOpenShowsInThePrintersReasonsAndClears) {
  printer_.SetStatus(2, kCoverOpen);
  EXPECT_TRUE(WaitForReasons("cover-open", true, 10s)) << Reasons();
  printer_.SetStatus(2, 0x00);
  EXPECT_TRUE(WaitForReasons("cover-open", false, 10s)) << Reasons();
}

TEST_F(SerialStatusTest, LineThatHangsUpMidJobStopsTheJobWithAReason) {
  const fs::path tall = server_.Folder() / "tall.png";
  ASSERT_TRUE(WritePng(tall, 576, 3000, Stripes(576, 0, 3000)));
  // The printer stops reading: the job's bands back up in the line, then
  // the line goes away under them.
  printer_.SetReading(false);
  std::thread hangUp([&] {
    std::this_thread::sleep_for(1500ms);
    printer_.HangUp();
  });
  const ProcessResult result = RunIpptool(
      server_.PrinterUri("counter"), kPrintAndWaitTest,
      {{"filename", tall.string()}, {"format", "image/png"}, {"jobname", "cut-off"}});
  hangUp.join();
  EXPECT_EQ(LastJobState(result.output), "aborted") << result.output << server_.Log();
  EXPECT_NE(result.output.find("The printer stopped taking data."), std::string::npos) << result.output;
  EXPECT_TRUE(server_.Running());
  // The queue is not stopped: it still takes jobs.
  EXPECT_EQ(server_.Command({"submit", "-d", "counter", picture_.string()}).exitCode, 0);
}

}  // namespace
}  // namespace pelcor::test
