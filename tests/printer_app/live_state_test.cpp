// A job is completed only once the printer says it printed it, and the
// printer's reasons follow its live state. The printer is the virtual
// printer's emulator on a TCP port of 127.0.0.1 (or a serial line),
// printing at a paper speed, driven as a person at the printer would: the
// paper runs out, the cover opens, the power goes off and on.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "emulated_printer.h"
#include "reference_page.h"
#include "escpos_bytes.h"
#include "picture_dots.h"
#include "virtual_printer/emulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A receipt of `lines` text lines and a cut: about 4 mm of paper a line.
std::string Receipt(int lines) {
  const auto byte = [](int value) { return static_cast<char>(value); };
  std::string bytes{byte(escpos::kEsc), byte(escpos::esc::kInitialize)};
  for (int i = 1; i <= lines; ++i) bytes += "Receipt line " + std::to_string(i) + " ==========\n";
  bytes += {byte(escpos::kGs), byte(escpos::gs::kCut), byte(escpos::gs::kCutPartialAfterFeed), byte(0)};
  return bytes;
}

constexpr int kReceiptLines = 40;
// Fast enough for short tests, slow enough that a receipt takes over a
// second to come out after its last byte arrived.
constexpr double kSpeedMmPerSecond = 100;


// How the server reaches the emulator: TCP on 127.0.0.1, or a serial line
// (a pseudo-terminal) named by a symbolic link that follows the terminal
// through power cycles, as /dev/serial/by-id does for an adapter.
using Line = PrinterLine;

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
  return info.param == Line::kTcp ? "Tcp" : "Serial";
}


class LiveStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Running()) << server_.Log(); }

  int SubmitRaw(const std::string& printer, const std::string& name, const std::string& bytes) {
    const fs::path file = server_.Folder() / (name + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    return SubmitJob(server_.Port(), printer, file, "application/vnd.escpos", name);
  }

  template <typename Test>
  JobStatus WaitForJob(int jobId, Test test, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    JobStatus status = GetJobStatus(server_.Port(), kPrinter, jobId);
    while (!test(status) && Clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      status = GetJobStatus(server_.Port(), kPrinter, jobId);
    }
    return status;
  }

  JobStatus WaitForEnd(int jobId, std::chrono::seconds limit) {
    return WaitForJob(
        jobId, [](const JobStatus& s) { return s.state == "completed" || s.state == "aborted" || s.state == "canceled"; },
        limit);
  }

  // printer-state-reasons, asked in this process (no tool started per look).
  std::vector<std::string> Reasons() {
    ipp_t* request = NewPrinterRequest(server_.Port(), kPrinter, IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-reasons");
    ipp_t* response = SendRequest(server_.Port(), request, "/ipp/print/" + std::string(kPrinter), 5s);
    std::vector<std::string> reasons;
    if (ipp_attribute_t* attr = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
      for (int i = 0; i < ippGetCount(attr); ++i) reasons.emplace_back(ippGetString(attr, i, nullptr));
    }
    ippDelete(response);
    return reasons;
  }

  bool HasReason(const std::string& word) {
    const std::vector<std::string> reasons = Reasons();
    return std::any_of(reasons.begin(), reasons.end(),
                       [&](const std::string& reason) { return reason.rfind(word, 0) == 0; });
  }

  // Waits until the reason is there (or not); false when it did not come
  // to that within `limit`.
  bool WaitForReason(const std::string& word, bool present, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (HasReason(word) == present) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  static constexpr const char* kPrinter = "counter";
  AppServer server_;
};

bool Has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST_F(LiveStateTest, JobCompletesOnlyOnceThePrinterHasPrintedIt) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", kSpeedMmPerSecond));
  ASSERT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  const int jobId = SubmitRaw(kPrinter, "receipt", Receipt(kReceiptLines));
  ASSERT_GT(jobId, 0);

  // Looked at in this order: the job's state first, then the paper, so a
  // job seen completed before its page came out is a job completed early.
  bool completedBeforePrinted = false;
  bool waitedWhileItPrinted = false;
  JobStatus status;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    status = GetJobStatus(server_.Port(), kPrinter, jobId);
    const vprinter::EmulatorState paper = printer.Printer().State();
    if (status.state == "completed") {
      completedBeforePrinted = printer.PageCount() == 0;
      break;
    }
    // The printer holds the receipt, not yet all on paper, and the job is
    // not done.
    if (status.state == "processing" && paper.waitingMm > 0 && paper.printedMm > 0) waitedWhileItPrinted = true;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status.state, "completed") << server_.Log();
  EXPECT_FALSE(completedBeforePrinted) << "completed before the printer had printed it";
  EXPECT_TRUE(waitedWhileItPrinted) << "never seen waiting while the printer printed";
  EXPECT_EQ(printer.PageCount(), 1u);
  EXPECT_NE(server_.Log().find("The printer answers whether it has printed (GS r)"), std::string::npos)
      << server_.Log();
}

TEST_F(LiveStateTest, PaperRunningOutMidJobHoldsItUntilPaperIsBackThenItIsPrintedAgainWhole) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", kSpeedMmPerSecond));
  ASSERT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  const std::string receipt = Receipt(kReceiptLines);
  const auto reference = ReferencePage(server_.Folder() / "reference", receipt);
  ASSERT_TRUE(reference);
  printer.Printer().PaperOutAfter(50);  // the roll ends a third of the way through
  const int jobId = SubmitRaw(kPrinter, "receipt", receipt);
  ASSERT_GT(jobId, 0);

  const JobStatus held =
      WaitForJob(jobId, [](const JobStatus& s) { return s.message.find("paper is out") != std::string::npos; }, 20s);
  EXPECT_EQ(held.state, "processing") << server_.Log();
  EXPECT_TRUE(Has(held.reasons, "printer-stopped")) << ::testing::PrintToString(held.reasons);
  EXPECT_EQ(held.message, "Waiting: the paper is out; then the job is printed again from its start.");
  EXPECT_TRUE(HasReason("media-empty")) << ::testing::PrintToString(Reasons());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(GetJobStatus(server_.Port(), kPrinter, jobId).state, "processing");
  EXPECT_EQ(printer.PageCount(), 0u) << "the first copy cannot have come out whole";

  printer.Printer().PaperIn();
  const JobStatus ended = WaitForEnd(jobId, 30s);
  EXPECT_EQ(ended.state, "completed") << server_.Log();
  EXPECT_EQ(ended.message, "Printed again from its start: the printer stopped with its paper out.");
  EXPECT_NE(server_.Log().find("Not printed whole: the printer stopped with its paper out"), std::string::npos)
      << server_.Log();
  // The printer finishes the copy it held once the paper is back, then
  // prints the job again whole: two pages, the last the receipt as it is.
  const std::vector<fs::path> pages = printer.Printer().PagesWritten();
  ASSERT_EQ(pages.size(), 2u) << server_.Log();
  const auto last = ExpectedDotsOf(pages.back());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->rows, reference->rows);
  EXPECT_TRUE(WaitForReason("media-empty", false, 5000ms)) << ::testing::PrintToString(Reasons());
}

class PowerCycleTest : public LiveStateTest, public ::testing::WithParamInterface<Line> {};

// The printer is switched off part-way through a receipt and on again: the
// line goes (the TCP connection closes and new ones are refused; the
// serial line hangs up and comes back as another terminal).
TEST_P(PowerCycleTest, JobIsPrintedAgainFromItsStartOnce) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", kSpeedMmPerSecond), GetParam());
  ASSERT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  const std::string receipt = Receipt(kReceiptLines);
  const auto reference = ReferencePage(server_.Folder() / "reference", receipt);
  ASSERT_TRUE(reference);
  const int jobId = SubmitRaw(kPrinter, "receipt", receipt);
  ASSERT_GT(jobId, 0);

  // Off when a part of the receipt is on paper, on again a moment later.
  const auto deadline = Clock::now() + 20s;
  while (printer.Printer().State().printedMm < 40 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(printer.Printer().State().printedMm, 40) << server_.Log();
  printer.LineOf().PowerCycle(1500ms);

  const JobStatus ended = WaitForEnd(jobId, 40s);
  EXPECT_EQ(ended.state, "completed") << server_.Log();
  EXPECT_EQ(ended.message, "Printed again from its start after the printer's connection dropped.");
  // The job's own log lines (the server's log also holds every answer
  // that carried the job's message).
  const std::string logged = "[Job " + std::to_string(jobId) + "] The printer's connection dropped after";
  EXPECT_EQ(CountOf(server_.Log(), logged), 1u) << server_.Log();
  // The part printed before the power went, then the whole receipt once.
  const std::vector<fs::path> pages = printer.Printer().PagesWritten();
  ASSERT_EQ(pages.size(), 2u) << server_.Log();
  const auto cut = ExpectedDotsOf(pages.front());
  const auto whole = ExpectedDotsOf(pages.back());
  ASSERT_TRUE(cut && whole);
  EXPECT_LT(cut->rows.size(), reference->rows.size());
  EXPECT_EQ(whole->rows, reference->rows);
}

INSTANTIATE_TEST_SUITE_P(Lines, PowerCycleTest, ::testing::Values(Line::kTcp, Line::kSerial), LineName);

TEST_F(LiveStateTest, ReasonsFollowTheCoverWithinASecond) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  ASSERT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  // The first change also waits for the printer's link to be opened.
  printer.Printer().SetCoverOpen(true);
  ASSERT_TRUE(WaitForReason("cover-open", true, 15000ms)) << server_.Log();
  printer.Printer().SetCoverOpen(false);
  ASSERT_TRUE(WaitForReason("cover-open", false, 15000ms)) << server_.Log();
  // The status poll looks every 5 s; the printer's own report shows at once.
  for (int round = 0; round < 3; ++round) {
    printer.Printer().SetCoverOpen(true);
    EXPECT_TRUE(WaitForReason("cover-open", true, 1000ms)) << "round " << round;
    printer.Printer().SetCoverOpen(false);
    EXPECT_TRUE(WaitForReason("cover-open", false, 1000ms)) << "round " << round;
  }
}

// A printer that does not answer GS r, with a profile that does not say
// whether it does: asked once before its first job, it is taken not to
// answer, and its jobs complete once it has received them; it is never
// asked again.
TEST_F(LiveStateTest, PrinterThatNeverAnswersIsAskedOnceAndItsJobsCompleteOnReceipt) {
  vprinter::EmulatorConfig config = PrinterConfig(server_.Folder() / "pages", kSpeedMmPerSecond);
  config.paperStatus = false;
  EmulatedPrinter printer(config);
  ASSERT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  for (int number = 1; number <= 2; ++number) {
    const int jobId = SubmitRaw(kPrinter, "receipt" + std::to_string(number), Receipt(kReceiptLines));
    ASSERT_GT(jobId, 0);
    EXPECT_EQ(WaitForEnd(jobId, 30s).state, "completed") << server_.Log();
  }
  const std::string said = "The printer does not answer whether it has printed (GS r): its jobs complete once it has "
                           "received them.";
  EXPECT_EQ(CountOf(server_.Log(), said), 1u) << server_.Log();
  const auto deadline = Clock::now() + 20s;
  while (printer.PageCount() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(printer.PageCount(), 2u);
  EXPECT_EQ(printer.Count(vprinter::PrinterEvent::Kind::kPaperStatusRequest), 1u);
}

}  // namespace
}  // namespace pelcor::test
