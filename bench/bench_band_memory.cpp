// Peak memory of printing a long receipt in bands: ZqprintRPictureBand on a
// 576 x 100000 PNG (about 12.5 m of paper) into the capture file.
//
// The picture is written first; every measurement then runs in a fresh
// process of its own (this program started again with --child), so that the
// peak resident size (VmHWM) belongs to that one print. Goal: below 32 MiB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "pelcor.h"
#include "receipt_picture.h"

extern char** environ;

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 100000;

// The process's peak resident size so far, in MiB (from /proc).
double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// In the child: one banded print, timed by Google Benchmark, with the peak
// resident size before and after it as counters.
int RunChild(int argc, char** argv, const char* path, int bandHeight) {
  const double before = PeakResidentMiB();
  benchmark::RegisterBenchmark(("band/576x100000/" + std::to_string(bandHeight)).c_str(),
                               [=](benchmark::State& state) {
                                 for (auto _ : state) {
                                   state.PauseTiming();
                                   ZqCloseDevice();
                                   const bool opened = ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0) == ZQ_STATUS_OK;
                                   state.ResumeTiming();
                                   if (!opened || ZqprintRPictureBand(path, bandHeight) != ZQ_STATUS_OK) {
                                     state.SkipWithError("the print failed");
                                     return;
                                   }
                                 }
                                 ZqCloseDevice();
                                 state.counters["peak_MiB_before"] = before;
                                 state.counters["peak_MiB"] = PeakResidentMiB();
                                 state.counters["capture_MiB"] =
                                     static_cast<double>(std::filesystem::file_size("cmd.dat")) / (1024.0 * 1024.0);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Starts this program again for one band height; returns the child's peak
// resident size as the kernel counted it, in MiB.
double RunFreshProcess(const std::string& path, int bandHeight) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = "--child";
  std::string file = path;
  std::string band = std::to_string(bandHeight);
  char* argv[] = {self.data(), flag.data(), file.data(), band.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
    // Hide the child's own arguments from Google Benchmark.
    char* benchmarkArgv[] = {argv[0], nullptr};
    int benchmarkArgc = 1;
    return RunChild(benchmarkArgc, benchmarkArgv, argv[2], std::atoi(argv[3]));
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "pelcor-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  std::filesystem::current_path(dir);
  const std::string path = (dir / "long-receipt.png").string();
  if (!pelcor::test::WritePng(path, kWidth, kHeight, pelcor::bench::ReceiptRows(kWidth))) return 1;
  std::printf("long receipt: %d x %d PNG, %ju bytes; its dots alone take %.2f MiB\n", kWidth, kHeight,
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)),
              static_cast<double>(kWidth / 8) * kHeight / (1024.0 * 1024.0));
  std::fflush(stdout);

  int result = 0;
  for (int bandHeight : {256, 24, 4096}) {
    const double peak = RunFreshProcess(path, bandHeight);
    std::printf("band height %5d: peak resident %.2f MiB (goal < 32 MiB)%s\n\n", bandHeight, peak,
                peak > 0 && peak < 32 ? "" : "  <-- missed");
    std::fflush(stdout);
    if (peak <= 0) result = 1;
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return result;
}
