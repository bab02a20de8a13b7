// What the spool takes: a document over the job size limit, or one that
// would take the spool past its limit, is refused with
// client-error-request-entity-too-large, leaves nothing on disk and prints
// nothing; the jobs already waiting and the next job are not affected.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "support/printer_simulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint8_t kPaperEndStop = 0x20;  // DLE EOT 2, bit 5
constexpr std::uint8_t kPaperEnd = 0x60;      // DLE EOT 4, bits 5 and 6

std::uintmax_t SpoolBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

class SpoolLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("counter", "pelcor_80mm", "serial:" + printer_.DevicePath()), "");
  }

  // A raw job of `bytes` bytes whose first line names it.
  fs::path RawJob(const std::string& name, std::size_t bytes) {
    const fs::path file = server_.Folder() / (name + ".bin");
    std::string body = "<<" + name + ">>\n";
    body.resize(bytes, 'x');
    std::ofstream(file, std::ios::binary) << body;
    return file;
  }

  SubmitAnswer Send(const std::string& name, std::size_t bytes) {
    return SubmitJobAnswer(server_.Port(), "counter", RawJob(name, bytes), "application/vnd.escpos", name);
  }

  std::string Line() const {
    const std::vector<std::uint8_t> bytes = printer_.Received();
    return {bytes.begin(), bytes.end()};
  }

  PrinterSimulator printer_;
  AppServer server_{{"max-job-size=1M", "max-spool-size=3M"}};
};

TEST_F(SpoolLimitsTest, ADocumentOverTheJobLimitIsRefusedAndLeavesNothing) {
  const SubmitAnswer refused = Send("big", 2 << 20);
  EXPECT_TRUE(refused.answered);
  EXPECT_EQ(refused.status, IPP_STATUS_ERROR_REQUEST_ENTITY) << ippErrorString(refused.status);
  EXPECT_EQ(SpoolBytes(server_.SpoolFolder()), 0u);

  const SubmitAnswer small = Send("small", 1000);
  ASSERT_EQ(small.status, IPP_STATUS_OK) << ippErrorString(small.status);
  ASSERT_TRUE(printer_.WaitForReceived(1000, 10s)) << server_.Log();
  EXPECT_EQ(Line().find("<<big>>"), std::string::npos);
  EXPECT_NE(Line().find("<<small>>"), std::string::npos);
}

TEST_F(SpoolLimitsTest, ADocumentThatWouldFillTheSpoolIsRefusedWhileTheOthersWait) {
  // Out of paper: the jobs stay in the spool.
  printer_.SetStatus(2, kPaperEndStop);
  printer_.SetStatus(4, kPaperEnd);
  const std::size_t jobBytes = 900 << 10;
  for (const char* name : {"one", "two", "three"}) {
    const SubmitAnswer taken = Send(name, jobBytes);
    ASSERT_EQ(taken.status, IPP_STATUS_OK) << name << ": " << ippErrorString(taken.status);
  }
  const SubmitAnswer refused = Send("four", jobBytes);
  EXPECT_EQ(refused.status, IPP_STATUS_ERROR_REQUEST_ENTITY) << ippErrorString(refused.status);
  EXPECT_LE(SpoolBytes(server_.SpoolFolder()), std::uintmax_t{3} << 20);

  printer_.SetStatus(2, 0x00);
  printer_.SetStatus(4, 0x00);
  ASSERT_TRUE(printer_.WaitForReceived(3 * jobBytes, 20s)) << server_.Log();
  const std::string line = Line();
  for (const char* name : {"<<one>>", "<<two>>", "<<three>>"}) EXPECT_NE(line.find(name), std::string::npos) << name;
  EXPECT_EQ(line.find("<<four>>"), std::string::npos);
}

}  // namespace
}  // namespace pelcor::test
