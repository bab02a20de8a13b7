// No job is lost and none is called completed unless the printer took all
// of it. Network printers here are the virtual printer's emulator behind a
// TCP listener (switched off by stopping the listener, on by listening on
// the same port again) and the fake network printer that resets a
// connection after a number of bytes; a printer that refuses every byte is
// /dev/full.
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "escpos_bytes.h"
#include "gs_v0_stream.h"
#include "raster_file.h"
#include "support/fake_network_printer.h"
#include "virtual_printer/emulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw job that the emulator's events name: a drawer pulse whose on time
// is the job's number (in 2 ms steps), a line of text, and a full cut.
std::string EmulatorJob(int number) {
  const auto byte = [](int value) { return static_cast<char>(value); };
  std::string bytes{byte(escpos::kEsc), byte(escpos::esc::kDrawerPulse), byte(0), byte(number), byte(number)};
  bytes += "Receipt " + std::to_string(number) + "\n";
  bytes += {byte(escpos::kGs), byte(escpos::gs::kCut), byte(0)};
  return bytes;
}

// What a run of jobs made the emulator do: "D<n>" per drawer pulse of job n,
// "C" per cut, in order.
std::vector<std::string> DrawerAndCuts(const vprinter::Emulator& emulator) {
  std::vector<std::string> seen;
  for (const vprinter::PrinterEvent& event : emulator.Events()) {
    if (event.kind == vprinter::PrinterEvent::Kind::kDrawerPulse) seen.push_back("D" + std::to_string(event.value2 / 2));
    if (event.kind == vprinter::PrinterEvent::Kind::kCut) seen.push_back("C");
  }
  return seen;
}

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Running()) << server_.Log(); }

  int SubmitRaw(const std::string& printer, const std::string& name, const std::string& bytes) {
    const fs::path file = server_.Folder() / (name + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    return SubmitJob(server_.Port(), printer, file, "application/vnd.escpos", name);
  }

  // Waits until the job's status passes the test; the last status seen.
  template <typename Test>
  JobStatus WaitForJob(const std::string& printer, int jobId, Test test, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    JobStatus status = GetJobStatus(server_.Port(), printer, jobId);
    while (!test(status) && Clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      status = GetJobStatus(server_.Port(), printer, jobId);
    }
    return status;
  }

  JobStatus WaitForEnd(const std::string& printer, int jobId, std::chrono::seconds limit) {
    return WaitForJob(
        printer, jobId,
        [](const JobStatus& s) { return s.state == "completed" || s.state == "aborted" || s.state == "canceled"; },
        limit);
  }

  // Waits until a connection to the printer, which resets every connection
  // after `resetAt` bytes, has been cut there; from then on it resets none,
  // so the next copy goes through whole. False when none was cut within 10 s.
  static bool WaitForFirstCopyCut(FakeNetworkPrinter& printer, std::size_t resetAt) {
    const auto deadline = Clock::now() + 10s;
    auto cutOnce = [&] {
      for (std::size_t i = 0; i < printer.ConnectionCount(); ++i) {
        if (printer.Received(i).size() >= resetAt) return true;
      }
      return false;
    };
    while (!cutOnce() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    printer.ResetAfter(SIZE_MAX);
    return cutOnce();
  }

  std::string PrinterReasons(const std::string& printer) {
    const ProcessResult result =
        RunIpptool(server_.PrinterUri(printer), fs::path(PRINTER_APP_TEST_DIR) / "printer_reasons.test", {});
    const auto at = result.output.find("printer-state-reasons (");
    return at == std::string::npos ? "" : result.output.substr(at, result.output.find('\n', at) - at);
  }

  AppServer server_;
};

// The emulator as a network printer that can be switched off and on again
// at the same address.
class SwitchableEmulator {
 public:
  explicit SwitchableEmulator(const fs::path& pages) {
    fs::create_directories(pages);
    vprinter::EmulatorConfig config;
    config.pagesDir = pages;
    emulator_ = std::make_unique<vprinter::Emulator>(config);
    SwitchOn();
    const std::string& address = line_->Address();
    port_ = std::stoi(address.substr(address.rfind(':') + 1));
  }
  ~SwitchableEmulator() { SwitchOff(); }

  std::string DeviceUri() const { return "pelcor-socket://127.0.0.1:" + std::to_string(port_); }
  vprinter::Emulator& Printer() { return *emulator_; }

  void SwitchOff() {
    if (!line_) return;
    line_->Stop();
    serving_.join();
    line_.reset();
  }
  void SwitchOn() {
    line_ = vprinter::EmulatorLine::Listen(*emulator_, "127.0.0.1", port_);
    serving_ = std::thread([line = line_.get()] { line->Run(); });
  }
  void SetPaper(bool present) {
    vprinter::PrinterCondition condition;
    condition.paperEnd = !present;
    emulator_->SetCondition(condition);
  }

 private:
  std::unique_ptr<vprinter::Emulator> emulator_;
  std::unique_ptr<vprinter::EmulatorLine> line_;
  std::thread serving_;
  int port_ = 0;
};

TEST_F(DeliveryTest, HeldJobsSurviveThePrinterSwitchedOffAndPrintOnceEachWhenItIsBack) {
  SwitchableEmulator printer(server_.Folder() / "pages");
  printer.SetPaper(false);
  ASSERT_EQ(server_.AddPrinter("kitchen", "pelcor_80mm", printer.DeviceUri()), "");
  std::vector<int> jobs;
  for (int number = 1; number <= 3; ++number) {
    jobs.push_back(SubmitRaw("kitchen", "job" + std::to_string(number), EmulatorJob(number)));
    ASSERT_GT(jobs.back(), 0);
    if (number == 1) {
      const JobStatus held = WaitForJob(
          "kitchen", jobs[0], [](const JobStatus& s) { return s.message.find("paper is out") != std::string::npos; },
          10s);
      ASSERT_NE(held.message.find("paper is out"), std::string::npos) << held.message << server_.Log();
    }
  }

  printer.SwitchOff();
  const JobStatus first = WaitForJob(
      "kitchen", jobs[0], [](const JobStatus& s) { return s.message.find("does not answer") != std::string::npos; },
      10s);
  EXPECT_EQ(first.state, "processing");
  EXPECT_NE(first.message, "") << server_.Log();
  EXPECT_EQ(first.message, "Waiting: the printer does not answer.");
  EXPECT_NE(PrinterReasons("kitchen").find("offline"), std::string::npos) << PrinterReasons("kitchen");
  // Long enough for several status polls and reconnection attempts.
  std::this_thread::sleep_for(2s);
  for (int jobId : jobs) {
    const std::string state = GetJobStatus(server_.Port(), "kitchen", jobId).state;
    EXPECT_TRUE(state == "processing" || state == "pending" || state == "pending-held")
        << "job " << jobId << " is " << state << "\n" << server_.Log();
  }

  printer.SetPaper(true);
  printer.SwitchOn();
  for (int jobId : jobs) EXPECT_EQ(WaitForEnd("kitchen", jobId, 15s).state, "completed") << server_.Log();
  const std::vector<std::string> expected{"D1", "C", "D2", "C", "D3", "C"};
  EXPECT_EQ(DrawerAndCuts(printer.Printer()), expected) << server_.Log();
  EXPECT_EQ(printer.Printer().PagesWritten().size(), 3u);
  EXPECT_EQ(PrinterReasons("kitchen").find("offline"), std::string::npos) << PrinterReasons("kitchen");
}

TEST_F(DeliveryTest, JobWaitingForPaperReconnectsAfterTheConnectionDropsAndPrintsOnce) {
  SwitchableEmulator printer(server_.Folder() / "pages");
  printer.SetPaper(false);
  ASSERT_EQ(server_.AddPrinter("kitchen", "pelcor_80mm", printer.DeviceUri()), "");
  const int jobId = SubmitRaw("kitchen", "job1", EmulatorJob(1));
  ASSERT_GT(jobId, 0);
  const JobStatus held = WaitForJob(
      "kitchen", jobId, [](const JobStatus& s) { return s.message.find("paper is out") != std::string::npos; }, 10s);
  ASSERT_NE(held.message.find("paper is out"), std::string::npos) << held.message << server_.Log();

  // The printer closes the connection (it restarted, say) and takes a new
  // one at once, still without paper.
  printer.SwitchOff();
  printer.SwitchOn();
  std::this_thread::sleep_for(2s);
  const JobStatus waiting = GetJobStatus(server_.Port(), "kitchen", jobId);
  EXPECT_EQ(waiting.state, "processing") << server_.Log();
  EXPECT_NE(waiting.message.find("paper is out"), std::string::npos) << waiting.message;
  EXPECT_TRUE(DrawerAndCuts(printer.Printer()).empty()) << "printed onto a printer without paper";

  printer.SetPaper(true);
  EXPECT_EQ(WaitForEnd("kitchen", jobId, 15s).state, "completed") << server_.Log();
  EXPECT_EQ(DrawerAndCuts(printer.Printer()), (std::vector<std::string>{"D1", "C"})) << server_.Log();
}

// A job long enough to be cut short, marked at both ends.
std::string LongJob() {
  std::string body;
  for (int i = 0; body.size() < 60000; ++i) body += "line " + std::to_string(i) + " of the long receipt\n";
  return "<<START>>" + body + "<<END>>";
}

TEST_F(DeliveryTest, JobCutShortByAResetIsPrintedAgainFromItsStart) {
  FakeNetworkPrinter printer;
  for (int n = 1; n <= 4; ++n) printer.SetStatus(n, 0x12);  // the fixed bits only: ready
  constexpr std::size_t kResetAt = 20000;
  printer.ResetAfter(kResetAt);
  ASSERT_EQ(server_.AddPrinter("bar", "pelcor_80mm", "pelcor-" + printer.Address()), "");
  const std::string job = LongJob();
  const int jobId = SubmitRaw("bar", "long", job);
  ASSERT_GT(jobId, 0);

  ASSERT_TRUE(WaitForFirstCopyCut(printer, kResetAt)) << server_.Log();

  const JobStatus ended = WaitForEnd("bar", jobId, 15s);
  EXPECT_EQ(ended.state, "completed") << server_.Log();
  EXPECT_EQ(ended.message, "Printed again from its start after the printer's connection dropped.");
  EXPECT_NE(server_.Log().find("The printer's connection dropped after "), std::string::npos) << server_.Log();
  EXPECT_NE(server_.Log().find("printing the job again from its start"), std::string::npos);

  // Connections that carried the job: the first ends short of its end, the
  // last holds it whole, once.
  std::vector<std::string> carried;
  for (std::size_t i = 0; i < printer.ConnectionCount(); ++i) {
    const std::vector<std::uint8_t> bytes = printer.Received(i);
    std::string text(bytes.begin(), bytes.end());
    if (text.find("<<START>>") != std::string::npos) carried.push_back(std::move(text));
  }
  ASSERT_GE(carried.size(), 2u);
  EXPECT_EQ(carried.front().find("<<END>>"), std::string::npos) << "the reset did not cut the first copy";
  EXPECT_EQ(CountOf(carried.back(), "<<START>>"), 1u);
  EXPECT_EQ(CountOf(carried.back(), job), 1u) << "the last copy is not whole";
}

// A raster document (what a CUPS queue sends) cut short the same way is
// sent again from its start: the last connection holds the whole page,
// from its ESC @ to its cut.
TEST_F(DeliveryTest, RasterJobCutShortByAResetIsPrintedAgainWhole) {
  FakeNetworkPrinter printer;
  for (int n = 1; n <= 4; ++n) printer.SetStatus(n, 0x12);
  constexpr std::size_t kResetAt = 20000;
  printer.ResetAfter(kResetAt);
  ASSERT_EQ(server_.AddPrinter("bar", "pelcor_80mm", "pelcor-" + printer.Address()), "");
  constexpr int kRows = 2000;  // 144,000 bytes of bands
  const fs::path page = server_.Folder() / "page.pwg";
  ASSERT_TRUE(WriteRasterFile(page, RasterKind::kPwgGrey8, 576, kRows, [](int y, Rgba* row) {
    for (int x = 0; x < 576; ++x) row[x] = (x + y) % 5 == 0 ? kBlack : kWhite;
  }));
  const int jobId = SubmitJob(server_.Port(), "bar", page, "image/pwg-raster", "page");
  ASSERT_GT(jobId, 0);
  ASSERT_TRUE(WaitForFirstCopyCut(printer, kResetAt)) << server_.Log();

  const JobStatus ended = WaitForEnd("bar", jobId, 15s);
  EXPECT_EQ(ended.state, "completed") << server_.Log();
  EXPECT_EQ(ended.message, "Printed again from its start after the printer's connection dropped.");
  // The last connection that carried bands (status polls may follow it).
  PrintedStream printed;
  for (std::size_t i = printer.ConnectionCount(); i-- > 0 && printed.rows.empty();) {
    printed = ReadPrintedStream(printer.Received(i));
  }
  EXPECT_EQ(printed.error, "");
  EXPECT_EQ(printed.rows.size(), static_cast<std::size_t>(kRows));
  const std::vector<std::string> paper = PaperCommands(printed);
  ASSERT_FALSE(paper.empty());
  EXPECT_EQ(paper.front(), "ESC @");
  EXPECT_EQ(paper.back(), "GS V 66 0");
}

// A device that takes no byte: PAPPL buffers a small job whole and only
// its flush, at the end, reaches the device and fails. (PAPPL's file scheme
// opens a FIFO as a device without a descriptor, whose every write fails.)
TEST_F(DeliveryTest, JobWhoseFlushFailsIsNeverCompleted) {
  const fs::path fifo = server_.Folder() / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(server_.AddPrinter("refusing", "pelcor_80mm", "file://" + fifo.string()), "");
  const int jobId = SubmitRaw("refusing", "small", "a small receipt\n");
  ASSERT_GT(jobId, 0);
  const JobStatus ended = WaitForEnd("refusing", jobId, 15s);
  EXPECT_EQ(ended.state, "aborted") << server_.Log();
  EXPECT_EQ(ended.message, "The printer stopped taking data.");
}

// A printer that answers status but drops the connection as soon as a job
// arrives: each copy is followed by another, up to a bound, and the job
// ends aborted, never completed.
TEST_F(DeliveryTest, PrinterThatDropsEveryCopyEndsTheJobAfterBoundedRestarts) {
  FakeNetworkPrinter printer;
  for (int n = 1; n <= 4; ++n) printer.SetStatus(n, 0x12);
  const std::string job = "a small receipt\n";
  printer.CloseOnReceiving(job);
  ASSERT_EQ(server_.AddPrinter("bar", "pelcor_80mm", "pelcor-" + printer.Address()), "");
  const int jobId = SubmitRaw("bar", "small", job);
  ASSERT_GT(jobId, 0);

  const JobStatus ended = WaitForEnd("bar", jobId, 18s);
  EXPECT_EQ(ended.state, "aborted") << server_.Log();
  EXPECT_EQ(ended.message, "The printer's connection dropped 6 times during the job.") << server_.Log();
  std::size_t copies = 0;
  for (std::size_t i = 0; i < printer.ConnectionCount(); ++i) {
    const std::vector<std::uint8_t> bytes = printer.Received(i);
    copies += CountOf(std::string(bytes.begin(), bytes.end()), job);
  }
  EXPECT_EQ(copies, 6u) << server_.Log();
}

}  // namespace
}  // namespace pelcor::test
