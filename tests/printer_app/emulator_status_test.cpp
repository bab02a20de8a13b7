// The server against the virtual printer (its emulator on a pseudo-terminal,
// in this process): a job sent while the paper is out waits, visibly to any
// IPP client, prints nothing, and comes out as the picture once the paper is
// back; an open cover shows in the printer's reasons.
#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "pty_emulator.h"
#include "picture_dots.h"
#include "support/image_writers.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Checks of 8 by 8 dots in rows 10 to 149, white above and below. In row 10, y / 8 is 1, so the
// black dots are those with an odd x / 8, starting with x = 8 to 15.
RowFiller Checks(int width) {
  return [width](int y, Rgba* row) {
    for (int x = 0; x < width; ++x) row[x] = (y >= 10 && y < 150 && (x / 8 + y / 8) % 2 == 0) ? kBlack : kWhite;
  };
}

bool Contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

class EmulatorStatusTest : public ::testing::Test {
 protected:
  // The order matters: the printer is added by the serial URI of a line that must already be open,
  // to a server that must already run. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_TRUE(emulator_.Open());
    ASSERT_EQ(server_.AddPrinter("virtual", "pelcor_80mm", emulator_.SerialUri()), "");
  }

  std::string Reasons() {
    const ProcessResult result = RunIpptool(server_.PrinterUri("virtual"),
                                            fs::path(PRINTER_APP_TEST_DIR) / "printer_reasons.test", {});
    // Cuts the output from the attribute's name to the end of its line, or gives "" when ipptool
    // printed no such attribute.
    const auto at = result.output.find("printer-state-reasons (");
    return at == std::string::npos ? "" : result.output.substr(at, result.output.find('\n', at) - at);
  }

  // With `present` false it waits for the word to go away. Each look runs ipptool afresh, and the
  // limit is checked only between looks, so a wait can run over by one of them.
  bool WaitForReasons(const std::string& word, bool present, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if ((Reasons().find(word) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  std::size_t Cuts() const {
    const auto events = emulator_.Printer().Events();
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const vprinter::PrinterEvent& e) {
      return e.kind == vprinter::PrinterEvent::Kind::kCut;
    }));
  }

  AppServer server_;
  // Declared after the server because its pages folder lies in the server's folder, and because
  // members are destroyed in reverse order.
  PtyEmulator emulator_{server_.Folder() / "pages"};  // stops before the server
};

TEST_F(EmulatorStatusTest, PaperOutHoldsTheJobUntilThePaperIsBack) {
  vprinter::PrinterCondition noPaper;
  noPaper.paperEnd = true;
  // Set before the job is sent, so the job meets a printer that is already out of paper.
  emulator_.Printer().SetCondition(noPaper);
  const fs::path picture = server_.Folder() / "checks.png";
  ASSERT_TRUE(WritePng(picture, 576, 160, Checks(576)));
  const int jobId = SubmitJob(server_.Port(), "virtual", picture, "image/png", "checks");
  ASSERT_GT(jobId, 0);

  EXPECT_TRUE(WaitForReasons("media-empty", true, 10s)) << Reasons();
  // The job waits where a client looks: still in the queue, with the
  // printer named as the reason it does not move.
  JobStatus waiting;
  const auto deadline = Clock::now() + 10s;
  // The body runs at least once, so `waiting` holds a real answer. After the deadline the last
  // answer stays in it for the checks below to report.
  do {
    std::this_thread::sleep_for(200ms);
    waiting = GetJobStatus(server_.Port(), "virtual", jobId);
  } while (!Contains(waiting.reasons, "printer-stopped") && Clock::now() < deadline);
  EXPECT_EQ(waiting.state, "processing");
  EXPECT_TRUE(Contains(waiting.reasons, "printer-stopped")) << ::testing::PrintToString(waiting.reasons);
  EXPECT_NE(waiting.message.find("paper is out"), std::string::npos) << waiting.message;
  // One more second gives data that was sent in spite of the missing paper time to show up as a
  // page or a cut.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(emulator_.Printer().PagesWritten().empty()) << "printed onto a printer without paper";
  EXPECT_EQ(Cuts(), 0u);

  // A default condition clears paperEnd, which is all the test does to let the waiting job go on.
  emulator_.Printer().SetCondition({});
  const auto printDeadline = Clock::now() + 20s;
  while (emulator_.Printer().PagesWritten().empty() && Clock::now() < printDeadline) std::this_thread::sleep_for(100ms);
  // An ASSERT, since front() below needs a page; a size of 2 would mean that the job was printed
  // twice.
  ASSERT_EQ(emulator_.Printer().PagesWritten().size(), 1u) << server_.Log();
  EXPECT_EQ(Cuts(), 1u);

  // Both pictures go through the same conversion, so the comparison is dot for dot. The width is
  // asserted first because rows of different widths could not match.
  const auto expected = ExpectedDotsOf(picture);
  const auto printed = ExpectedDotsOf(emulator_.Printer().PagesWritten().front());
  ASSERT_TRUE(expected && printed);
  ASSERT_EQ(printed->width, expected->width);
  EXPECT_EQ(printed->rows, expected->rows);
  EXPECT_TRUE(WaitForReasons("media-empty", false, 10s)) << Reasons();
  EXPECT_EQ(GetJobStatus(server_.Port(), "virtual", jobId).state, "completed");
}

// No job is sent here, so the cover's state has to reach the printer's reasons without one.
TEST_F(EmulatorStatusTest, CoverOpenShowsInThePrintersReasonsAndClears) {
  vprinter::PrinterCondition coverOpen;
  coverOpen.coverOpen = true;
  emulator_.Printer().SetCondition(coverOpen);
  EXPECT_TRUE(WaitForReasons("cover-open", true, 10s)) << Reasons();
  emulator_.Printer().SetCondition({});
  EXPECT_TRUE(WaitForReasons("cover-open", false, 10s)) << Reasons();
}

}  // namespace
}  // namespace pelcor::test
