// Jobs that survive the server: receipts queued while the printer is out of
// paper, or printing, when the server is killed (SIGKILL, as a crash or a
// power loss) or stopped cleanly (SIGTERM); a server started again on the
// same state and spool, paper back, prints every job once, in the order
// they arrived, the one that was printing again from its start. The
// printer is the virtual printer's emulator on a TCP port of 127.0.0.1 at a
// paper speed; its pages are read back and matched to the receipts sent.
//
// Each case runs twice: every job by IPP as ESC/POS (application/vnd.escpos),
// and the first and last jobs from a POS terminal on the printer's raw port
// (the middle one by IPP, with settings of its own).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include "app_server.h"
#include "emulated_printer.h"
#include "reference_page.h"
#include "escpos_bytes.h"
#include "picture_dots.h"
#include "pos_terminal.h"
#include "virtual_printer/emulator.h"
#include "virtual_printer/emulator_line.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrinter = "till";
// Fast enough for short tests, slow enough that a long receipt is still
// coming out a second after it reached the printer.
constexpr double kSpeedMmPerSecond = 100;

// A receipt whose every line names it, and a cut: about 4 mm of paper a line.
std::string Receipt(const std::string& name, int lines) {
  const auto byte = [](int value) { return static_cast<char>(value); };
  std::string bytes{byte(escpos::kEsc), byte(escpos::esc::kInitialize)};
  for (int i = 1; i <= lines; ++i) bytes += name + " line " + std::to_string(i) + "\n";
  bytes += {byte(escpos::kGs), byte(escpos::gs::kCut), byte(escpos::gs::kCutPartialAfterFeed), byte(0)};
  return bytes;
}


// The dots of the page a receipt prints as on a printer nothing disturbs.
ExpectedDots ReferenceDots(const fs::path& folder, const std::string& receipt) {
  return ReferencePage(folder, receipt).value_or(ExpectedDots{});
}

// Which receipt each printed page is ("?" for none of them, such as the
// part of a receipt left on the printer when its job was cut short).
std::vector<std::string> PagesAsNames(const std::vector<fs::path>& pages,
                                      const std::vector<std::pair<std::string, ExpectedDots>>& receipts) {
  std::vector<std::string> names;
  for (const fs::path& page : pages) {
    const std::optional<ExpectedDots> dots = ExpectedDotsOf(page);
    std::string name = "?";
    for (const auto& [receipt, reference] : receipts) {
      if (dots && !reference.rows.empty() && dots->rows == reference.rows) name = receipt;
    }
    names.push_back(name);
  }
  return names;
}

// Waits until the printer has printed `name` and nothing more has come for
// a moment (a page printed twice would come right after).
std::vector<fs::path> PagesUpTo(vprinter::Emulator& printer, const std::string& name,
                                const std::vector<std::pair<std::string, ExpectedDots>>& receipts,
                                std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  std::vector<fs::path> pages = printer.PagesWritten();
  while (Clock::now() < deadline) {
    const std::vector<std::string> names = PagesAsNames(pages, receipts);
    if (std::find(names.begin(), names.end(), name) != names.end()) break;
    std::this_thread::sleep_for(100ms);
    pages = printer.PagesWritten();
  }
  std::this_thread::sleep_for(1500ms);
  return printer.PagesWritten();
}

JobStatus WaitForJob(int port, int jobId, const std::function<bool(const JobStatus&)>& test,
                     std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  JobStatus status = GetJobStatus(port, kPrinter, jobId);
  while (!test(status) && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    status = GetJobStatus(port, kPrinter, jobId);
  }
  return status;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

enum class FirstJob { kWaitingForPaper, kPrinting };
enum class Stop { kKill, kClean };
enum class Via { kIpp, kRawPort };

struct Case {
  const char* name;
  FirstJob first;
  Stop stop;
  Via via;
};

// A job's own setting, as the server reports it ("" when it has none).
std::string JobSetting(int port, int jobId, const char* name) {
  ipp_t* request = NewPrinterRequest(port, kPrinter, IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
  ipp_t* response = SendRequest(port, request, std::string("/ipp/print/") + kPrinter, 5s);
  char value[256] = "";
  if (ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
    ippAttributeString(attribute, value, sizeof value);
  }
  ippDelete(response);
  return value;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class JobJournalTest : public ::testing::TestWithParam<Case> {
 protected:
  // Alpha and Charlie from a terminal on the raw port, when the case says
  // so: the job is queued once the server closed the connection, and it
  // takes the next job id.
  int SubmitRaw(AppServer& server, const std::string& bytes) {
    PosTerminal terminal(rawPort_);
    if (!terminal.Connected() || !terminal.Send(bytes) || !terminal.Finish()) return 0;
    const int jobId = ++submitted_;
    return GetJobStatus(server.Port(), kPrinter, jobId).state.empty() ? 0 : jobId;
  }

  // Print-Job of ESC/POS bytes; Bravo asks for settings of its own, which
  // must survive with it.
  int Submit(AppServer& server, const std::string& name, const std::string& bytes, Via via = Via::kIpp) {
    if (via == Via::kRawPort && name != "Bravo") return SubmitRaw(server, bytes);
    ++submitted_;
    const fs::path file = server.Folder() / (name + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    if (name != "Bravo") return SubmitJob(server.Port(), kPrinter, file, "application/vnd.escpos", name);
    http_t* http = httpConnect2("127.0.0.1", server.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return 0;
    ipp_t* request = NewPrinterRequest(server.Port(), kPrinter, IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/vnd.escpos");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "cut-after", nullptr, "none");
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "cash-drawer", nullptr, "before");
    ipp_t* response = cupsDoFileRequest(http, request, (std::string("/ipp/print/") + kPrinter).c_str(), file.c_str());
    const int jobId = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    httpClose(http);
    return jobId;
  }

  // Stops the server as the case says; a clean stop must not wait for the
  // printer.
  void StopServer(AppServer& server, Stop stop) {
    if (stop == Stop::kKill) {
      server.Kill();
      return;
    }
    const std::optional<std::chrono::milliseconds> took = server.StopCleanly(30s);
    ASSERT_TRUE(took.has_value()) << "the server did not stop within 30 s\n" << server.Log();
    std::cout << "clean shutdown took " << took->count() << " ms\n";
    EXPECT_LT(*took, 10s) << "a clean shutdown waited for the printer";
  }

  int rawPort_ = 0;
  int submitted_ = 0;
};

TEST_P(JobJournalTest, EveryJobPrintsOnceInOrderAfterTheServerStops) {
  const Case& c = GetParam();
  AppServer first;
  ASSERT_TRUE(first.Running()) << first.Log();
  EmulatedPrinter printer(PrinterConfig(first.Folder() / "pages", kSpeedMmPerSecond));
  ASSERT_EQ(first.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  if (c.via == Via::kRawPort) {
    rawPort_ = FreeLoopbackPort();
    ASSERT_EQ(OpenRawPort(first, kPrinter, rawPort_), "") << first.Log();
  }

  const std::vector<std::pair<std::string, std::string>> jobs{
      {"Alpha", Receipt("Alpha", 30)}, {"Bravo", Receipt("Bravo", 6)}, {"Charlie", Receipt("Charlie", 6)}};
  std::vector<std::pair<std::string, ExpectedDots>> receipts;
  for (const auto& [name, bytes] : jobs) receipts.emplace_back(name, ReferenceDots(first.Folder() / ("ref-" + name), bytes));

  if (c.first == FirstJob::kWaitingForPaper) printer.Printer().PaperOut();
  std::vector<int> ids;
  for (const auto& [name, bytes] : jobs) ids.push_back(Submit(first, name, bytes, c.via));
  ASSERT_EQ(ids, (std::vector<int>{1, 2, 3})) << first.Log();
  ASSERT_EQ(JobSetting(first.Port(), ids[1], "cut-after"), "none");

  if (c.first == FirstJob::kWaitingForPaper) {
    const JobStatus waiting = WaitForJob(
        first.Port(), ids[0], [](const JobStatus& s) { return s.message.find("paper is out") != std::string::npos; },
        20s);
    ASSERT_EQ(waiting.state, "processing") << first.Log();
  } else {
    // Alpha is coming out of the printer.
    const auto deadline = Clock::now() + 20s;
    while (printer.Printer().State().printedMm < 10 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_GE(printer.Printer().State().printedMm, 10) << first.Log();
    ASSERT_EQ(GetJobStatus(first.Port(), kPrinter, ids[0]).state, "processing");
  }
  StopServer(first, c.stop);
  ASSERT_FALSE(HasFatalFailure());
  if (c.first == FirstJob::kWaitingForPaper) {
    EXPECT_TRUE(printer.Printer().PagesWritten().empty()) << "printed while the paper was out";
    printer.Printer().PaperIn();
  }

  AppServer again(AppServer::SameFolder{first.Folder()});
  ASSERT_TRUE(again.Running()) << again.Log();
  const std::vector<fs::path> pages = PagesUpTo(printer.Printer(), "Charlie", receipts, 30s);
  const std::vector<std::string> printed = PagesAsNames(pages, receipts);

  // The printer finishes the copy of Alpha it had when the server died;
  // the server prints Alpha again whole, then the others.
  const std::vector<std::string> expected = c.first == FirstJob::kPrinting
                                                ? std::vector<std::string>{"Alpha", "Alpha", "Bravo", "Charlie"}
                                                : std::vector<std::string>{"Alpha", "Bravo", "Charlie"};
  EXPECT_EQ(Joined(printed), Joined(expected)) << again.Log();

  // The jobs queued again take the next ids, in the order they arrived.
  for (int id : {4, 5, 6}) {
    EXPECT_EQ(WaitForJob(again.Port(), id, [](const JobStatus& s) { return s.state == "completed"; }, 10s).state,
              "completed")
        << "job " << id;
  }
  EXPECT_EQ(JobSetting(again.Port(), 5, "cut-after"), "none");
  EXPECT_EQ(JobSetting(again.Port(), 5, "cash-drawer"), "before");
  const std::string message = GetJobStatus(again.Port(), kPrinter, 4).message;
  if (c.first == FirstJob::kPrinting) {
    EXPECT_EQ(message, "Printed again from its start after the server stopped.");
    EXPECT_NE(again.Log().find("The server stopped while this job printed (it was job 1); it is printed again from "
                               "its start."),
              std::string::npos)
        << again.Log();
  } else {
    EXPECT_EQ(message.find("again"), std::string::npos) << message;
  }
  // Printed jobs leave nothing in the journal.
  EXPECT_EQ(Joined(FilesIn(again.SpoolFolder() / "journal")), "");

  // A job arriving now follows them.
  EXPECT_EQ(Submit(again, "Delta", Receipt("Delta", 3)), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Durability, JobJournalTest,
    ::testing::Values(Case{"WaitingForPaperKilled", FirstJob::kWaitingForPaper, Stop::kKill, Via::kIpp},
                      Case{"WaitingForPaperStopped", FirstJob::kWaitingForPaper, Stop::kClean, Via::kIpp},
                      Case{"PrintingKilled", FirstJob::kPrinting, Stop::kKill, Via::kIpp},
                      Case{"PrintingStopped", FirstJob::kPrinting, Stop::kClean, Via::kIpp},
                      Case{"RawWaitingForPaperKilled", FirstJob::kWaitingForPaper, Stop::kKill, Via::kRawPort},
                      Case{"RawWaitingForPaperStopped", FirstJob::kWaitingForPaper, Stop::kClean, Via::kRawPort},
                      Case{"RawPrintingKilled", FirstJob::kPrinting, Stop::kKill, Via::kRawPort},
                      Case{"RawPrintingStopped", FirstJob::kPrinting, Stop::kClean, Via::kRawPort}),
    CaseName);

// Spool damage of three kinds, each set aside with a line in the log that
// names it and says why: a record cut short, a record whose document is
// gone, and a record of a printer that does not exist. The job left whole
// prints.
TEST(JobJournalDamageTest, DamagedRecordsAreSetAsideAndTheRestPrint) {
  AppServer first;
  ASSERT_TRUE(first.Running()) << first.Log();
  EmulatedPrinter printer(PrinterConfig(first.Folder() / "pages", kSpeedMmPerSecond));
  ASSERT_EQ(first.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  printer.Printer().PaperOut();
  const std::vector<std::pair<std::string, std::string>> jobs{
      {"Alpha", Receipt("Alpha", 4)}, {"Bravo", Receipt("Bravo", 4)}, {"Charlie", Receipt("Charlie", 4)}};
  std::vector<std::pair<std::string, ExpectedDots>> receipts;
  for (const auto& [name, bytes] : jobs) {
    receipts.emplace_back(name, ReferenceDots(first.Folder() / ("ref-" + name), bytes));
    const fs::path file = first.Folder() / (name + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    ASSERT_GT(SubmitJob(first.Port(), kPrinter, file, "application/vnd.escpos", name), 0);
  }
  first.Kill();

  const fs::path journal = first.SpoolFolder() / "journal";
  const auto name = [](int sequence, const char* suffix) {
    std::string digits = std::to_string(sequence);
    return std::string(20 - digits.size(), '0') + digits + suffix;
  };
  ASSERT_EQ(Joined(FilesIn(journal)), Joined({name(1, ".doc"), name(1, ".job"), name(2, ".doc"), name(2, ".job"),
                                              name(3, ".doc"), name(3, ".job")}));
  // Alpha's record cut in half, Bravo's document gone, and a copy of
  // Charlie's record for printer 99.
  fs::resize_file(journal / name(1, ".job"), fs::file_size(journal / name(1, ".job")) / 2);
  fs::remove(journal / name(2, ".doc"));
  std::ifstream in(journal / name(3, ".job"));
  std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  record.replace(record.find("sequence 3"), 10, "sequence 9");
  record.replace(record.find("printer 1\n"), 10, "printer 99\n");
  std::ofstream(journal / name(9, ".job")) << record;
  fs::copy_file(journal / name(3, ".doc"), journal / name(9, ".doc"));
  printer.Printer().PaperIn();

  AppServer again(AppServer::SameFolder{first.Folder()});
  ASSERT_TRUE(again.Running()) << again.Log();
  const std::vector<fs::path> pages = PagesUpTo(printer.Printer(), "Charlie", receipts, 20s);
  EXPECT_EQ(Joined(PagesAsNames(pages, receipts)), "Charlie") << again.Log();

  const std::string log = again.Log();
  const auto setAside = [&](const std::string& file, const std::string& why) {
    const std::string line = "Journal file " + file + " set aside in " +
                             (again.SpoolFolder() / "damaged" / file).string() + ": " + why;
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  };
  setAside(name(1, ".job"), "the record is cut short");
  setAside(name(2, ".job"), "its document " + (journal / name(2, ".doc")).string() + " is missing");
  setAside(name(9, ".job"), "printer 99 does not exist");
  EXPECT_EQ(Joined(FilesIn(again.SpoolFolder() / "damaged")),
            Joined({name(1, ".doc"), name(1, ".job"), name(2, ".job"), name(9, ".doc"), name(9, ".job")}));
  EXPECT_EQ(Joined(FilesIn(journal)), "");
}

// A job cancelled while it waits is gone for good: its record goes with it.
TEST(JobJournalDamageTest, CancelledJobDoesNotComeBackAfterARestart) {
  AppServer first;
  ASSERT_TRUE(first.Running()) << first.Log();
  EmulatedPrinter printer(PrinterConfig(first.Folder() / "pages", kSpeedMmPerSecond));
  ASSERT_EQ(first.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  printer.Printer().PaperOut();
  const fs::path file = first.Folder() / "receipt.bin";
  std::ofstream(file, std::ios::binary) << Receipt("Cancelled", 4);
  const int jobId = SubmitJob(first.Port(), kPrinter, file, "application/vnd.escpos", "cancelled");
  ASSERT_GT(jobId, 0);
  ipp_t* cancel = NewPrinterRequest(first.Port(), kPrinter, IPP_OP_CANCEL_JOB);
  ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippDelete(SendRequest(first.Port(), cancel, std::string("/ipp/print/") + kPrinter, 5s));
  EXPECT_EQ(WaitForJob(first.Port(), jobId, [](const JobStatus& s) { return s.state == "canceled"; }, 10s).state,
            "canceled");
  // The record goes within the journal's sweep.
  const auto deadline = Clock::now() + 10s;
  while (!FilesIn(first.SpoolFolder() / "journal").empty() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Joined(FilesIn(first.SpoolFolder() / "journal")), "");
  first.Kill();
  printer.Printer().PaperIn();

  AppServer again(AppServer::SameFolder{first.Folder()});
  ASSERT_TRUE(again.Running()) << again.Log();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(printer.Printer().PagesWritten().empty()) << again.Log();
  EXPECT_EQ(again.Log().find("queued again"), std::string::npos) << again.Log();
}

}  // namespace
}  // namespace pelcor::test
