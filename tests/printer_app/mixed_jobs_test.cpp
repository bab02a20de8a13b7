// Raw and PWG raster jobs sent together for a minute to a printer whose
// paper runs out and comes back every few seconds: jobs are held, released,
// printed and saved in the printer's state all the while. The server must
// answer throughout (a lock taken printer-then-system against a state save
// taking system-then-printer used to stop it for good) and print every raw
// job it accepted.
#include <atomic>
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

constexpr auto kRunFor = 60s;
constexpr auto kAnswerWithin = 5s;
constexpr std::uint8_t kPaperEndStop = 0x20;  // DLE EOT 2, bit 5
constexpr std::uint8_t kPaperEnd = 0x60;      // DLE EOT 4, bits 5 and 6

TEST(MixedJobsTest, RawAndRasterJobsTogetherForAMinuteNeverStopTheServer) {
  PrinterSimulator printer;
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("counter", "pelcor_80mm", "serial:" + printer.DevicePath()), "");
  const fs::path raw = server.Folder() / "ticket.bin";
  std::ofstream(raw, std::ios::binary) << "<<raw>>" << std::string(500, 'r') << "\n";
  const fs::path raster = server.Folder() / "page.pwg";
  ASSERT_TRUE(WriteRasterFile(raster, RasterKind::kPwgGrey8, 576, 48, Filled(kBlack, 576)));

  std::atomic<bool> stop{false};
  std::atomic<int> rawAccepted{0};
  std::atomic<int> rasterAccepted{0};
  std::atomic<int> unanswered{0};
  auto sender = [&](const fs::path& file, const char* format, std::atomic<int>& accepted) {
    while (!stop) {
      const SubmitAnswer answer = SubmitJobAnswer(server.Port(), "counter", file, format, "mixed");
      if (!answer.answered) ++unanswered;
      if (answer.jobId > 0) ++accepted;
      std::this_thread::sleep_for(100ms);
    }
  };
  std::vector<std::thread> threads;
  threads.emplace_back(sender, raw, "application/vnd.escpos", std::ref(rawAccepted));
  threads.emplace_back(sender, raster, "image/pwg-raster", std::ref(rasterAccepted));

  // The paper runs out and comes back; the printer is asked its state meanwhile.
  int probes = 0;
  int failedProbes = 0;
  const auto end = std::chrono::steady_clock::now() + kRunFor;
  for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
    if (tick % 12 == 0) {
      const bool out = (tick / 12) % 2 == 1;
      printer.SetStatus(2, out ? kPaperEndStop : 0x00);
      printer.SetStatus(4, out ? kPaperEnd : 0x00);
    }
    ++probes;
    if (!PrinterAnswers(server.Port(), "counter", kAnswerWithin)) ++failedProbes;
    std::this_thread::sleep_for(250ms);
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  printer.SetStatus(2, 0x00);
  printer.SetStatus(4, 0x00);

  EXPECT_EQ(failedProbes, 0) << "of " << probes << " probes\n" << server.Log().substr(0, 4000);
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_TRUE(server.Running());
  EXPECT_GT(rawAccepted.load(), 100);
  EXPECT_GT(rasterAccepted.load(), 100);
  // Every raw job accepted reaches the printer once the paper stays in.
  const auto drained = std::chrono::steady_clock::now() + 90s;
  auto line = [&] {
    const std::vector<std::uint8_t> bytes = printer.Received();
    return std::string(bytes.begin(), bytes.end());
  };
  while (CountOf(line(), "<<raw>>") < static_cast<std::size_t>(rawAccepted) && std::chrono::steady_clock::now() < drained) {
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(CountOf(line(), "<<raw>>"), static_cast<std::size_t>(rawAccepted.load()));
  EXPECT_TRUE(PrinterAnswers(server.Port(), "counter", kAnswerWithin));
}

}  // namespace
}  // namespace pelcor::test
