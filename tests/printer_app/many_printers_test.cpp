// One server driving sixteen printers at once, each the virtual printer's
// emulator on its own TCP port of 127.0.0.1, printing at a paper speed:
// one printer that hangs (it reads nothing more, its connection stays up)
// must not slow the others, which print their jobs as fast as one printer
// alone does, nor the server's answers about them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "emulated_printer.h"
#include "escpos_bytes.h"
#include "virtual_printer/emulator.h"
#include "virtual_printer/emulator_line.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPrinters = 16;
constexpr int kJobsEach = 4;
constexpr int kReceiptLines = 10;
// A receipt takes about half a second of paper: the paper, not the
// machine's two cores, sets a printer's pace.
constexpr double kSpeedMmPerSecond = 100;
// Generous, so that a loaded machine does not fail the test: a printer held
// up by another waits for it, seconds per job, well beyond this.
constexpr double kSlowestFactor = 3.0;
constexpr auto kSlack = 5s;
constexpr auto kLongestAnswer = 1000ms;

std::string Receipt(int printer, int number) {
  const auto byte = [](int value) { return static_cast<char>(value); };
  std::string bytes{byte(escpos::kEsc), byte(escpos::esc::kInitialize)};
  bytes += "Printer " + std::to_string(printer) + " receipt " + std::to_string(number) + "\n";
  for (int i = 1; i < kReceiptLines; ++i) bytes += "Line " + std::to_string(i) + " ====================\n";
  bytes += {byte(escpos::kGs), byte(escpos::gs::kCut), byte(escpos::gs::kCutPartialAfterFeed), byte(0)};
  return bytes;
}


std::string PrinterName(int index) { return "till" + std::to_string(index); }

class ManyPrintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    for (int i = 0; i < kPrinters; ++i) {
      printers_.push_back(std::make_unique<EmulatedPrinter>(PrinterConfig(server_.Folder() / ("pages" + std::to_string(i)), kSpeedMmPerSecond)));
    }
  }

  fs::path WriteJob(const std::string& name, const std::string& bytes) {
    const fs::path file = server_.Folder() / (name + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // Sends the printer's receipts one after the other: their ids (0 for one
  // refused).
  std::vector<int> SubmitReceipts(int printer, int round) {
    std::vector<int> ids;
    for (int n = 0; n < kJobsEach; ++n) {
      const std::string name = PrinterName(printer) + "-" + std::to_string(round) + "-" + std::to_string(n);
      ids.push_back(SubmitJob(server_.Port(), PrinterName(printer), WriteJob(name, Receipt(printer, n)),
                              "application/vnd.escpos", name));
    }
    return ids;
  }

  // Sends each listed printer its receipts, and `alsoTo` theirs, all
  // printers at once, and waits until every listed one printed them (or
  // `limit` passed): how long each took, from the moment its first job went
  // out to its last page; the limit itself for a printer that did not
  // finish. The jobs' ids go to `ids`, by printer.
  std::vector<Clock::duration> PrintAtOnce(const std::vector<int>& which, int round, Clock::duration limit,
                                           const std::vector<int>& alsoTo = {}) {
    std::vector<std::size_t> before;
    for (int p : which) before.push_back(printers_[static_cast<std::size_t>(p)]->PageCount());
    std::vector<Clock::duration> took(which.size(), limit);
    std::vector<int> senderOf = which;
    senderOf.insert(senderOf.end(), alsoTo.begin(), alsoTo.end());
    std::vector<std::thread> senders;
    const auto start = Clock::now();
    for (int printer : senderOf) {
      senders.emplace_back([this, printer, round] {
        const std::vector<int> sent = SubmitReceipts(printer, round);
        for (int id : sent) EXPECT_GT(id, 0) << PrinterName(printer);
        const std::lock_guard<std::mutex> lock(idsMutex_);
        ids_[printer] = sent;
      });
    }
    std::vector<bool> done(which.size(), false);
    while (Clock::now() - start < limit && std::count(done.begin(), done.end(), false) > 0) {
      for (std::size_t i = 0; i < which.size(); ++i) {
        if (done[i] || printers_[static_cast<std::size_t>(which[i])]->PageCount() < before[i] + kJobsEach) continue;
        done[i] = true;
        took[i] = Clock::now() - start;
      }
      std::this_thread::sleep_for(10ms);
    }
    for (std::thread& sender : senders) sender.join();
    return took;
  }

  AppServer server_;
  std::vector<std::unique_ptr<EmulatedPrinter>> printers_;
  std::mutex idsMutex_;
  std::map<int, std::vector<int>> ids_;  // the last round's, by printer
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Asks, over and over on a thread of its own, one printer's state (as a
// till showing whether its printer is ready does) and the list of all
// printers (as the web page does), until stopped: the longest answer of
// each.
class AnswerWatch {
 public:
  struct Longest {
    Clock::duration printer{};
    Clock::duration list{};
  };

  AnswerWatch(int port, std::string printer)
      : thread_([this, port, printer] {
          while (!stop_) {
            auto start = Clock::now();
            PrinterAnswers(port, printer, 30s);
            longest_.printer = std::max(longest_.printer, Clock::now() - start);
            start = Clock::now();
            ippDelete(SendRequest(port, NewSystemRequest(port, IPP_OP_GET_PRINTERS), "/ipp/system", 30s));
            longest_.list = std::max(longest_.list, Clock::now() - start);
            std::this_thread::sleep_for(50ms);
          }
        }) {}
  ~AnswerWatch() { Stop(); }
  Longest Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> stop_{false};
  Longest longest_;
  std::thread thread_;
};

TEST_F(ManyPrintersTest, HungPrinterDoesNotSlowTheOthers) {
  constexpr int kHung = kPrinters - 1;
  std::vector<int> healthy;
  for (int i = 0; i < kPrinters - 1; ++i) {
    ASSERT_EQ(server_.AddPrinter(PrinterName(i), "pelcor_80mm", printers_[static_cast<std::size_t>(i)]->DeviceUri()), "");
    healthy.push_back(i);
  }
  // Every link connected and every printer found to confirm its jobs,
  // then one printer alone: the pace to compare with.
  for (Clock::duration t : PrintAtOnce(healthy, 0, 120s)) ASSERT_LT(t, 120s) << server_.Log();
  const Clock::duration alone = PrintAtOnce({0}, 1, 60s).front();
  ASSERT_LT(alone, 60s) << server_.Log();

  // The hung printer is hung before the server first reaches it, so the
  // server's every look at it (its status, its jobs) meets a printer that
  // takes the connection and answers nothing; and its one large job fills
  // the connection's window.
  printers_[kHung]->LineOf().Hang(true);
  AnswerWatch watch(server_.Port(), PrinterName(0));
  ASSERT_EQ(server_.AddPrinter(PrinterName(kHung), "pelcor_80mm", printers_[kHung]->DeviceUri()), "");
  const std::string large(4 << 20, 'x');
  const int stuckJob = SubmitJob(server_.Port(), PrinterName(kHung), WriteJob("stuck", large), "application/vnd.escpos", "stuck");
  ASSERT_GT(stuckJob, 0);
  // Long enough for the status poll to have met it too.
  std::this_thread::sleep_for(6s);

  const Clock::duration bound =
      std::chrono::duration_cast<Clock::duration>(alone * kSlowestFactor) + std::chrono::duration_cast<Clock::duration>(kSlack);
  const std::vector<Clock::duration> took = PrintAtOnce(healthy, 2, bound + 60s, {kHung});
  Clock::duration slowest{};
  for (std::size_t i = 0; i < healthy.size(); ++i) {
    slowest = std::max(slowest, took[i]);
    EXPECT_LE(took[i], bound) << PrinterName(healthy[i]) << " took " << Seconds(took[i]) << " s for " << kJobsEach
                              << " jobs; one printer alone " << Seconds(alone) << " s";
  }
  const AnswerWatch::Longest longest = watch.Stop();
  std::printf("longest answer meanwhile: %.3f s to Get-Printer-Attributes, %.3f s to Get-Printers\n",
              Seconds(longest.printer), Seconds(longest.list));
  // Answered in a fraction of a second; a server that waits on the hung
  // printer (a status poll on its main loop, a device opened under the
  // printer's lock, say) takes a second or more.
  EXPECT_LT(longest.printer, kLongestAnswer) << "a request for a healthy printer waited for the hung one";
  EXPECT_LT(longest.list, kLongestAnswer) << "the list of printers waited for the hung one";
  std::printf("one printer alone: %.2f s for %d jobs; slowest of %d beside a hung one: %.2f s\n", Seconds(alone),
              kJobsEach, static_cast<int>(healthy.size()), Seconds(slowest));

  // The server's side agrees: every healthy printer's jobs completed, and
  // the hung printer printed nothing.
  for (int p : healthy) {
    const std::size_t pages = printers_[static_cast<std::size_t>(p)]->PageCount();
    EXPECT_EQ(pages, static_cast<std::size_t>(kJobsEach * (p == 0 ? 3 : 2))) << PrinterName(p);
    for (int id : ids_[p]) {
      const auto deadline = Clock::now() + 10s;
      JobStatus status = GetJobStatus(server_.Port(), PrinterName(p), id);
      while (status.state != "completed" && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        status = GetJobStatus(server_.Port(), PrinterName(p), id);
      }
      EXPECT_EQ(status.state, "completed") << PrinterName(p) << " job " << id << ": " << status.message;
    }
  }
  EXPECT_EQ(printers_[kHung]->PageCount(), 0u);
  EXPECT_NE(GetJobStatus(server_.Port(), PrinterName(kHung), stuckJob).state, "completed");
  EXPECT_TRUE(server_.Running()) << server_.Log();
  // Hung until the end: it goes with the test, its connection closed.
}

}  // namespace
}  // namespace pelcor::test
