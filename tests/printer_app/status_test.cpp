// The printer's real-time status through pelcor's serial: device scheme,
// against the printer simulator on a pseudo-terminal: a job waits while the
// paper is out and prints by itself once it is back; an open cover shows
// in the printer's reasons; a printer that stops answering holds the job
// until it is cancelled.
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

TEST_F(SerialStatusTest, PrinterThatStopsAnsweringHoldsTheJobUntilItIsCancelled) {
  // The printer stops reading, so its status requests go unanswered; then
  // the line goes away altogether. The job waits through both.
  printer_.SetReading(false);
  const int jobId = SubmitJob(server_.Port(), "counter", picture_, "image/png", "unanswered");
  ASSERT_GT(jobId, 0);
  auto waitForMessage = [&] {
    JobStatus status;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      std::this_thread::sleep_for(200ms);
      status = GetJobStatus(server_.Port(), "counter", jobId);
    } while (status.message.find("does not answer") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    return status;
  };
  JobStatus held = waitForMessage();
  EXPECT_EQ(held.state, "processing") << server_.Log();
  EXPECT_EQ(held.message, "Waiting: the printer does not answer.");
  EXPECT_TRUE(WaitForReasons("offline", true, 10s)) << Reasons();
  printer_.HangUp();
  std::this_thread::sleep_for(1500ms);
  held = GetJobStatus(server_.Port(), "counter", jobId);
  EXPECT_EQ(held.state, "processing") << server_.Log();

  // Cancelling ends the wait.
  const ProcessResult cancelled = server_.Command({"cancel", "-d", "counter", "-j", std::to_string(jobId)});
  EXPECT_EQ(cancelled.exitCode, 0) << cancelled.output;
  std::string state;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((state = GetJobStatus(server_.Port(), "counter", jobId).state) != "canceled" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(state, "canceled") << server_.Log();
  EXPECT_TRUE(server_.Running());
  // The queue is not stopped: it still takes jobs.
  EXPECT_EQ(server_.Command({"submit", "-d", "counter", picture_.string()}).exitCode, 0);
}

}  // namespace
}  // namespace pelcor::test
