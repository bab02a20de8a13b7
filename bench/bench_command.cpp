// The pelcor command's picture work, each against its baseline measured in
// the same run (the machine is shared: only ratios mean anything):
//
//  1. --fit plus Floyd-Steinberg on a 2000 x 3000 photo (JPEG) to 576 dots
//     wide, against decoding the photo alone. Goal: at most 2 times.
//  2. The whole `pelcor print --picture` process for a 576 x 2000 PNG
//     receipt into a capture file, against a fresh process that calls
//     ZqprintRPicture on the same file. Goal: at most 1.5 times.
//
// The two sides of each pair take turns, and medians are compared.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "raster/picture_job.h"
#include "raster/decoders/open_decoder.h"
#include "receipt_picture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotoWidth = 2000;
constexpr int kPhotoHeight = 3000;
constexpr int kReceiptWidth = 576;
constexpr int kReceiptHeight = 2000;

// A photo-like picture: smooth light and shade over the whole frame, some
// sharp edges, and fine grain, so that neither the decoder nor the scaler
// gets an easy flat picture.
pelcor::test::RowFiller PhotoRows() {
  return [](int y, pelcor::test::Rgba* row) {
    for (int x = 0; x < kPhotoWidth; ++x) {
      const double shade = 0.5 + 0.5 * std::sin(x * 0.004) * std::cos(y * 0.003);
      const bool edge = ((x / 250) + (y / 300)) % 2 == 0;
      const int grain = static_cast<int>(pelcor::bench::Mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 24);
      const int level = std::clamp(static_cast<int>(shade * 200) + (edge ? 40 : 0) + grain - 12, 0, 255);
      row[x] = {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(std::clamp(level - 20, 0, 255)),
                static_cast<std::uint8_t>(255 - level / 2), 255};
    }
  };
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One timing: the wall clock, and the processor time spent (this thread's
// for work in the process, the child's own for a process). On a shared,
// loaded machine the processor time is the steadier of the two.
struct Sample {
  double wallMs = -1;
  double cpuMs = -1;
};

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double UsageMs(const rusage& usage) {
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool DecodeOnly(const std::string& path) {
  auto decoder = pelcor::raster::OpenDecoder(path.c_str(), pelcor::raster::PictureFormat::Jpeg);
  if (!decoder) return false;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder->Width()) * 4);
  for (int y = 0; y < decoder->Height(); ++y) {
    if (!decoder->NextRow(row.data())) return false;
  }
  return true;
}

const ZqPictureOptions kFitAndDiffuse{0, kReceiptWidth, ZQ_DITHER_FLOYD_STEINBERG, 200};

bool FitAndDiffuse(const std::string& path) {
  const auto job = pelcor::raster::CheckPictureOptions(&kFitAndDiffuse);
  const auto loaded = pelcor::raster::LoadPictureForJob(path.c_str(), *job);
  return loaded.picture.Width() == kReceiptWidth;
}

// One child process from start to exit; negative times when it failed.
Sample TimeProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {Milliseconds(Clock::now() - start), UsageMs(usage)};
}

// The baseline child: today's picture export into the capture file.
int PrintOnce(const char* path) {
  if (ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0) != ZQ_STATUS_OK) return 2;
  const int32_t status = ZqprintRPicture(path);
  ZqCloseDevice();
  return status == ZQ_STATUS_OK ? 0 : 1;
}

struct Pair {
  const char* what;
  std::function<Sample()> subject;
  std::function<Sample()> baseline;
  double goal;
};

Sample Timed(const std::function<bool()>& work) {
  const auto start = Clock::now();
  const double cpuStart = ThreadCpuMs();
  if (!work()) return {};
  return {Milliseconds(Clock::now() - start), ThreadCpuMs() - cpuStart};
}

void ReportPair(const Pair& pair, int rounds) {
  std::vector<Sample> subject, baseline;
  for (int i = 0; i < rounds; ++i) {
    baseline.push_back(pair.baseline());
    subject.push_back(pair.subject());
  }
  const auto failed = [](const Sample& t) { return t.wallMs < 0; };
  if (std::any_of(subject.begin(), subject.end(), failed) || std::any_of(baseline.begin(), baseline.end(), failed)) {
    std::printf("%s: FAILED to run\n", pair.what);
    return;
  }
  std::printf("%s\n", pair.what);
  for (const bool cpu : {true, false}) {
    const auto median = [cpu](const std::vector<Sample>& samples) {
      std::vector<double> values;
      for (const Sample& t : samples) values.push_back(cpu ? t.cpuMs : t.wallMs);
      return Median(values);
    };
    const double ratio = median(subject) / median(baseline);
    std::printf("  %-9s median %7.1f ms against %7.1f ms: ratio %.2f (goal at most %.1f%s)\n",
                cpu ? "processor" : "wall", median(subject), median(baseline), ratio, pair.goal,
                ratio <= pair.goal ? "" : ", MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--print-once") == 0) return PrintOnce(argv[2]);

  std::string pattern = (fs::temp_directory_path() / "pelcor-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  fs::current_path(dir);  // both capture files land here
  const std::string photo = (dir / "photo.jpg").string();
  const std::string receipt = (dir / "receipt.png").string();
  if (!pelcor::test::WriteJpeg(photo, kPhotoWidth, kPhotoHeight, PhotoRows(), 90) ||
      !pelcor::test::WritePng(receipt, kReceiptWidth, kReceiptHeight, pelcor::bench::ReceiptRows(kReceiptWidth))) {
    std::fprintf(stderr, "could not write the pictures in %s\n", dir.c_str());
    return 1;
  }

  // The in-process pair also as Google benchmarks, for their statistics.
  benchmark::RegisterBenchmark("decode 2000x3000 jpeg", [&](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DecodeOnly(photo));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("fit to 576 + floyd-steinberg 2000x3000 jpeg", [&](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FitAndDiffuse(photo));
  })->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const Pair pairs[] = {
      {"--fit plus Floyd-Steinberg of a 2000 x 3000 photo to 576 wide, against decoding it",
       [&] { return Timed([&] { return FitAndDiffuse(photo); }); },
       [&] { return Timed([&] { return DecodeOnly(photo); }); }, 2.0},
      {"whole `pelcor print --picture` of a 576 x 2000 PNG, against a process calling ZqprintRPicture",
       [&] { return TimeProcess({PELCOR_COMMAND_PATH, "print", "--quiet", "--to", "file:command.bin", "--picture", receipt}); },
       [&] { return TimeProcess({self, "--print-once", receipt}); }, 1.5},
  };
  std::printf("\nside by side, medians of 9 rounds taking turns:\n");
  for (const Pair& pair : pairs) ReportPair(pair, 9);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
