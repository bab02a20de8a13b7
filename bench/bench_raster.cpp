// Printing a 576 x 4000 receipt picture (PNG and JPEG): decoding alone,
// conversion alone (packing rows into dots and building the raster), and the
// whole ZqprintRPicture into the capture file, side by side.
//
// Goals: conversion at most a tenth of decoding; the whole call at most 1.2
// times decoding. Afterwards the whole call is also timed as a fresh small
// process of its own (start, print into the capture file, exit).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pelcor.h"
#include "raster/one_bit.h"
#include "raster/picture.h"
#include "raster/row_decoder.h"
#include "raster/row_packer.h"
#include "receipt_picture.h"

extern char** environ;

namespace {

using pelcor::raster::PackerKind;
using pelcor::raster::PictureFormat;

constexpr int kWidth = 576;
constexpr int kHeight = 4000;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kWidth) * 4;

struct Subject {
  std::string label;  // "png" or "jpeg"
  std::string path;
  PictureFormat format;
  std::vector<std::uint8_t> bgra;  // the decoded pixels, for conversion alone
};

std::vector<std::uint8_t> DecodeAll(const Subject& subject) {
  auto decoder = pelcor::raster::OpenDecoder(subject.path.c_str(), subject.format);
  if (!decoder || decoder->Width() != kWidth || decoder->Height() != kHeight) return {};
  std::vector<std::uint8_t> bgra(kRowBytes * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    if (!decoder->NextRow(bgra.data() + static_cast<std::size_t>(y) * kRowBytes)) return {};
  }
  return bgra;
}

void DecodeOnly(benchmark::State& state, const Subject* subject) {
  std::vector<std::uint8_t> row(kRowBytes);
  for (auto _ : state) {
    auto decoder = pelcor::raster::OpenDecoder(subject->path.c_str(), subject->format);
    if (!decoder) {
      state.SkipWithError("the picture does not decode");
      return;
    }
    for (int y = 0; y < decoder->Height(); ++y) {
      if (!decoder->NextRow(row.data())) {
        state.SkipWithError("a row does not decode");
        return;
      }
      benchmark::DoNotOptimize(row.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Packing every row into the bit matrix, then building the raster of the
// whole picture: what LoadPicture and SendRasterImage add to decoding.
void ConvertOnly(benchmark::State& state, const Subject* subject, PackerKind kind) {
  if (!pelcor::raster::PackerAvailable(kind)) {
    state.SkipWithError("this processor lacks the instructions");
    return;
  }
  for (auto _ : state) {
    pelcor::raster::Picture picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      pelcor::raster::PackDarkRowWith(kind, subject->bgra.data() + static_cast<std::size_t>(y) * kRowBytes,
                                      kWidth, picture.Row(y));
    }
    const std::vector<std::uint8_t> rows = pelcor::raster::BuildRasterRows(picture, 0, kHeight);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void WholeCall(benchmark::State& state, const Subject* subject) {
  for (auto _ : state) {
    state.PauseTiming();  // a fresh, empty capture for every call
    ZqCloseDevice();
    const bool opened = ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0) == ZQ_STATUS_OK;
    state.ResumeTiming();
    if (!opened || ZqprintRPicture(subject->path.c_str()) != ZQ_STATUS_OK) {
      state.SkipWithError("the print failed");
      return;
    }
  }
  ZqCloseDevice();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

const char* PackerName(PackerKind kind) {
  switch (kind) {
    case PackerKind::Scalar: return "scalar";
    case PackerKind::Sse2: return "sse2";
    case PackerKind::Avx2: return "avx2";
  }
  return "?";
}

// The console table as usual, and the real and processor time of every run
// kept by name for the summary. On a busy machine the processor time is the
// fairer comparison: it leaves out the time spent waiting for a processor.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark; it is reported
    // after the single runs and so replaces them.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double realMs = 0;
    double cpuMs = 0;
  };
  Times Of(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? Times{} : found->second;
  }

 private:
  std::map<std::string, Times> times_;
};

// Wall time of one fresh process that prints the picture, in milliseconds.
double TimeProcess(const std::string& path) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = "--print-once";
  std::string file = path;
  char* argv[] = {self.data(), flag.data(), file.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void PrintRatios(const char* clock, const std::string& label, double decode, double convert, double whole) {
  std::printf("%-6s %-5s %10.2f %10.3f %10.2f %13.3f%s %13.3f%s\n", label.c_str(), clock, decode, convert, whole,
              convert / decode, convert <= decode / 10 ? " " : "!", whole / decode, whole <= decode * 1.2 ? " " : "!");
}

void PrintSummary(const SummaryReporter& reporter, const std::vector<Subject>& subjects) {
  std::printf("\n%-6s %-5s %10s %10s %10s %14s %14s\n", "file", "clock", "decode ms", "convert ms", "whole ms",
              "convert/decode", "whole/decode");
  for (const Subject& s : subjects) {
    const SummaryReporter::Times decode = reporter.Of("decode/" + s.label);
    const SummaryReporter::Times convert = reporter.Of("convert/" + s.label);
    const SummaryReporter::Times whole = reporter.Of("whole/" + s.label);
    if (decode.realMs <= 0 || convert.realMs <= 0 || whole.realMs <= 0) continue;  // filtered out
    PrintRatios("real", s.label, decode.realMs, convert.realMs, whole.realMs);
    PrintRatios("cpu", s.label, decode.cpuMs, convert.cpuMs, whole.cpuMs);
  }
  std::printf("goals: convert/decode <= 0.100, whole/decode <= 1.200 ('!' marks a miss); packer in use: %s\n",
              PackerName(pelcor::raster::ChosenPacker()));
  for (const Subject& s : subjects) {
    std::vector<double> processes;
    for (int i = 0; i < 7; ++i) processes.push_back(TimeProcess(s.path));
    std::sort(processes.begin(), processes.end());
    std::printf("whole process printing the %s (start, print into the capture file, exit): "
                "median %.1f ms, fastest %.1f ms of 7\n",
                s.label.c_str(), processes[processes.size() / 2], processes.front());
  }
}

// The child of TimeProcess: one print into the capture file, nothing else.
int PrintOnce(const char* path) {
  if (ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0) != ZQ_STATUS_OK) return 2;
  const int32_t status = ZqprintRPicture(path);
  ZqCloseDevice();
  return status == ZQ_STATUS_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--print-once") == 0) return PrintOnce(argv[2]);

  std::string pattern = (std::filesystem::temp_directory_path() / "pelcor-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  std::filesystem::current_path(dir);  // the capture file lands here

  std::vector<Subject> subjects = {
      {"png", (dir / "receipt.png").string(), PictureFormat::Png, {}},
      {"jpeg", (dir / "receipt.jpg").string(), PictureFormat::Jpeg, {}},
  };
  const auto filler = pelcor::bench::ReceiptRows(kWidth);
  const bool written = pelcor::test::WritePng(subjects[0].path, kWidth, kHeight, filler) &&
                       pelcor::test::WriteJpeg(subjects[1].path, kWidth, kHeight, filler, 90);
  for (Subject& s : subjects) s.bgra = DecodeAll(s);
  if (!written || subjects[0].bgra.empty() || subjects[1].bgra.empty()) {
    std::fprintf(stderr, "could not make the receipt pictures in %s\n", dir.c_str());
    return 1;
  }
  std::printf("receipt pictures: png %ju bytes, jpeg %ju bytes, %d x %d\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(subjects[0].path)),
              static_cast<std::uintmax_t>(std::filesystem::file_size(subjects[1].path)), kWidth, kHeight);

  for (const Subject& s : subjects) {
    benchmark::RegisterBenchmark(("decode/" + s.label).c_str(), DecodeOnly, &s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("convert/" + s.label).c_str(), ConvertOnly, &s, pelcor::raster::ChosenPacker())
        ->Unit(benchmark::kMillisecond);
    for (PackerKind kind : {PackerKind::Scalar, PackerKind::Sse2, PackerKind::Avx2}) {
      benchmark::RegisterBenchmark(("convert-" + std::string(PackerName(kind)) + "/" + s.label).c_str(), ConvertOnly,
                                   &s, kind)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("whole/" + s.label).c_str(), WholeCall, &s)->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, subjects);
  benchmark::Shutdown();

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
