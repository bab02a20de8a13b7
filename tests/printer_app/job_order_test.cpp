// Jobs print in the order they were sent. The printer (the simulator on a
// pseudo-terminal) has no paper while ten raw jobs arrive: the first waits
// for paper and the other nine queue behind it. Once the paper is back all
// ten must reach the line whole, each once, in the order they were sent.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "raster_file.h"
#include "support/printer_simulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kJobs = 10;
constexpr std::uint8_t kPaperEndStop = 0x20;  // DLE EOT 2, bit 5
constexpr std::uint8_t kPaperEnd = 0x60;      // DLE EOT 4, bits 5 and 6

// A job's bytes name the job at both ends, with a body of its own between.
std::string JobBytes(int number) {
  const std::string tag = (number < 10 ? "0" : "") + std::to_string(number);
  return "<<JOB " + tag + ">>" + std::string(3000, static_cast<char>('a' + number)) + "<<END " + tag + ">>\n";
}

// The job numbers in the order their opening marks reached the printer.
std::vector<int> JobsInArrivalOrder(const std::string& line) {
  std::vector<int> order;
  for (std::size_t at = line.find("<<JOB "); at != std::string::npos; at = line.find("<<JOB ", at + 1)) {
    order.push_back(std::stoi(line.substr(at + 6, 2)));
  }
  return order;
}

class JobOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("counter", "pelcor_80mm", "serial:" + printer_.DevicePath()), "");
  }

  int Submit(int number) {
    const fs::path file = server_.Folder() / ("job" + std::to_string(number) + ".bin");
    std::ofstream(file, std::ios::binary) << JobBytes(number);
    return SubmitJob(server_.Port(), "counter", file, "application/vnd.escpos", "job" + std::to_string(number));
  }

  std::string Line() const {
    const std::vector<std::uint8_t> bytes = printer_.Received();
    return {bytes.begin(), bytes.end()};
  }

  bool WaitForJobsText(const std::string& word, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (server_.Command({"jobs", "-d", "counter"}).output.find(word) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  PrinterSimulator printer_;
  AppServer server_;
};

TEST_F(JobOrderTest, TenQueuedJobsPrintWholeOnceEachInTheOrderSent) {
  printer_.SetStatus(2, kPaperEndStop);
  printer_.SetStatus(4, kPaperEnd);
  ASSERT_GT(Submit(1), 0);
  // The first job is printing, held at the paper check: the rest queue.
  ASSERT_TRUE(WaitForJobsText("processing", 10s)) << server_.Log();
  for (int number = 2; number <= kJobs; ++number) ASSERT_GT(Submit(number), 0) << "job " << number;
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Line().find("<<JOB "), std::string::npos) << "printed without paper";

  printer_.SetStatus(2, 0x00);
  printer_.SetStatus(4, 0x00);
  // Every job ends with the line's only newline.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  auto jobEnds = [&] {
    const std::string line = Line();
    return std::count(line.begin(), line.end(), '\n');
  };
  while (jobEnds() < kJobs && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);

  const std::string line = Line();
  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(JobsInArrivalOrder(line), expected) << server_.Log();
  for (int number = 1; number <= kJobs; ++number) {
    EXPECT_NE(line.find(JobBytes(number)), std::string::npos) << "job " << number << " is not whole";
  }
}

// A raster document (what CUPS queues send) queues like any other job:
// sent while another job waits for paper it is accepted at once, waits,
// and prints after that job, not before it.
TEST_F(JobOrderTest, RasterDocumentQueuesBehindAWaitingJobAndPrintsAfterIt) {
  const fs::path raster = server_.Folder() / "page.pwg";
  ASSERT_TRUE(WriteRasterFile(raster, RasterKind::kPwgBlack1, 576, 48, Filled(kBlack, 576)));
  printer_.SetStatus(2, kPaperEndStop);
  printer_.SetStatus(4, kPaperEnd);
  ASSERT_GT(Submit(1), 0);
  ASSERT_TRUE(WaitForJobsText("processing", 10s)) << server_.Log();

  const SubmitAnswer queued = SubmitJobAnswer(server_.Port(), "counter", raster, "image/pwg-raster", "raster");
  EXPECT_EQ(queued.status, IPP_STATUS_OK) << ippErrorString(queued.status);
  EXPECT_GT(queued.jobId, 0);
  std::this_thread::sleep_for(500ms);
  const std::string band = "\x1d\x76\x30";
  EXPECT_EQ(Line().find(band), std::string::npos) << "printed without paper";

  printer_.SetStatus(2, 0x00);
  printer_.SetStatus(4, 0x00);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (Line().find(band) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  const std::string line = Line();
  const std::size_t rawJob = line.find(JobBytes(1));
  ASSERT_NE(rawJob, std::string::npos) << server_.Log();
  ASSERT_NE(line.find(band), std::string::npos) << server_.Log();
  EXPECT_LT(rawJob, line.find(band)) << "the raster document printed before the job sent first";
}

}  // namespace
}  // namespace pelcor::test
