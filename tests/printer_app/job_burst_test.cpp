// Jobs that arrive together at an idle printer. Each arrival makes PAPPL
// look for a job to start, and two looks at the same moment used to start
// two jobs (or one job twice) on the printer's one device; with PAPPL's own
// file device, which closes after every job, the server crashed within a
// few bursts. Every job of every burst must print once and whole, and the
// server must live on.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kBursts = 8;
constexpr int kJobsPerBurst = 6;

std::string JobBytes(const std::string& name) { return "<<" + name + ">>" + std::string(2000, 'x') + "<<end>>\n"; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class JobBurstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(outputFolder_);
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.AddPrinter("burst", "pelcor_80mm", "file://" + outputFolder_.string()), "");
  }

  // Sends the burst's jobs at once, one thread each; their ids.
  std::vector<int> SendBurst(int burst) {
    std::vector<int> ids(kJobsPerBurst, 0);
    std::vector<std::thread> senders;
    for (int i = 0; i < kJobsPerBurst; ++i) {
      const std::string name = "b" + std::to_string(burst) + "j" + std::to_string(i);
      const fs::path file = server_.Folder() / (name + ".bin");
      std::ofstream(file, std::ios::binary) << JobBytes(name);
      senders.emplace_back([this, &ids, i, name, file] {
        ids[static_cast<std::size_t>(i)] = SubmitJob(server_.Port(), "burst", file, "application/vnd.escpos", name);
      });
    }
    for (std::thread& sender : senders) sender.join();
    return ids;
  }

  // The state every job reached, once all have ended or after 20 s.
  std::vector<std::string> FinalStates(const std::vector<int>& ids) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> states(ids.size());
    for (;;) {
      for (std::size_t i = 0; i < ids.size(); ++i) states[i] = GetJobStatus(server_.Port(), "burst", ids[i]).state;
      const bool allEnded = std::all_of(states.begin(), states.end(), [](const std::string& s) {
        return s == "completed" || s == "aborted" || s == "canceled" || s.empty();
      });
      if (allEnded || std::chrono::steady_clock::now() > deadline) return states;
      std::this_thread::sleep_for(20ms);
    }
  }

  AppServer server_;
  fs::path outputFolder_ = server_.Folder() / "printed";
};

TEST_F(JobBurstTest, EveryJobOfEveryBurstPrintsOnceAndWhole) {
  for (int burst = 0; burst < kBursts; ++burst) {
    const std::vector<int> ids = SendBurst(burst);
    for (int id : ids) ASSERT_GT(id, 0) << "a job was refused in burst " << burst << "\n" << server_.Log();
    const std::vector<std::string> states = FinalStates(ids);
    ASSERT_TRUE(server_.Running()) << "the server ended during burst " << burst;
    for (std::size_t i = 0; i < states.size(); ++i) {
      ASSERT_EQ(states[i], "completed") << "job " << ids[i] << " of burst " << burst;
    }
  }
  // PAPPL's file device writes each job to a file named after the job:
  // one file per job, each holding exactly its job's bytes.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(outputFolder_)) {
    ++files;
    const std::string name = entry.path().stem().string();
    EXPECT_EQ(ReadText(entry.path()), JobBytes(name)) << entry.path();
  }
  EXPECT_EQ(files, static_cast<std::size_t>(kBursts * kJobsPerBurst));
}

}  // namespace
}  // namespace pelcor::test
