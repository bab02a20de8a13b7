// Printing a 576 x 4000 receipt picture (PNG and JPEG): decoding alone,
// conversion alone (packing rows into dots and building the raster), and the
// whole ZqprintRPicture into the capture file. Each is a benchmark of its
// own, and the three also run in turn in one benchmark whose medians make
// the summary table printed at the end.
//
// Goals: conversion at most a tenth of decoding; the whole call at most 1.2
// times decoding. Afterwards the whole call is also timed as a fresh small
// process of its own (start, print into the capture file, exit).
//
// The PNG is also decoded the way it was before opaque pictures came as
// 3-byte rows ("png-bgra": libpng adds an alpha filler to every pixel, and
// the 4-byte packer follows); the two take turns in one benchmark whose
// medians give the gain.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pelcor.h"
#include "raster/decoded_row.h"
#include "raster/decoders/open_decoder.h"
#include "raster/picture_reading.h"
#include "raster/row_packer.h"
#include "receipt_picture.h"

extern char** environ;

namespace {

using pelcor::raster::PackerKind;
using pelcor::raster::PictureFormat;

constexpr int kWidth = 576;
constexpr int kHeight = 4000;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kWidth) * 4;  // room for either layout

struct Subject {
  std::string label;  // "png" or "jpeg"
  std::string path;
  PictureFormat format;
  bool fourByteRows;  // asks the decoder for 4-byte rows whatever the picture
  int pixelBytes;     // what the decoder then gives
  // Rows sampled evenly from the decoded picture for conversion alone. In
  // the print each row is packed right after it is decoded, while it is in
  // the cache; a few rows (147 KiB) in turn stand for that, where the whole
  // decoded picture (9 MiB) would measure memory bandwidth instead.
  std::vector<std::uint8_t> sampleRows;
};

constexpr int kSampleRows = 64;

std::unique_ptr<pelcor::raster::RowDecoder> OpenSubject(const Subject& subject) {
  auto decoder = pelcor::raster::OpenDecoder(subject.path.c_str(), subject.format);
  if (decoder && subject.fourByteRows) decoder->AskForFourByteRows();
  return decoder;
}

std::vector<std::uint8_t> SampleRows(Subject& subject) {
  auto decoder = OpenSubject(subject);
  if (!decoder || decoder->Width() != kWidth || decoder->Height() != kHeight) return {};
  subject.pixelBytes = decoder->BytesPerPixel();
  std::vector<std::uint8_t> samples(kRowBytes * kSampleRows);
  pelcor::raster::DecodedRow row(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    if (!decoder->NextRow(row.Data())) return {};
    if (y % (kHeight / kSampleRows) == 0 && y / (kHeight / kSampleRows) < kSampleRows) {
      std::copy_n(row.Data(), kRowBytes, samples.data() + static_cast<std::size_t>(y / (kHeight / kSampleRows)) * kRowBytes);
    }
  }
  return samples;
}

// One pass of each measured piece of work; false when it fails.
// Decoding reads into the same kind of row buffer as LoadPicture does.
bool DecodeOnce(const Subject& subject, pelcor::raster::DecodedRow& row) {
  auto decoder = OpenSubject(subject);
  if (!decoder) return false;
  for (int y = 0; y < decoder->Height(); ++y) {
    if (!decoder->NextRow(row.Data())) return false;
    benchmark::DoNotOptimize(row.Data());
  }
  return true;
}

// Packing every row into the bit matrix, in the layout that the decoder
// gives: what LoadPicture adds to decoding (the raster goes out from the
// picture's own bits).
void ConvertOnce(const Subject& subject, PackerKind kind) {
  pelcor::raster::Picture picture(kWidth, kHeight);
  const auto pack = subject.pixelBytes == 3 ? &pelcor::raster::PackDarkRgbRowWith : &pelcor::raster::PackDarkRowWith;
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t sample = static_cast<std::size_t>(y % kSampleRows);
    pack(kind, subject.sampleRows.data() + sample * kRowBytes, kWidth, picture.Row(y));
  }
  benchmark::DoNotOptimize(picture.Row(0));
}

// A fresh, empty capture file, so that every print writes the same.
bool ReopenCapture() {
  ZqCloseDevice();
  return ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0) == ZQ_STATUS_OK;
}

void DecodeOnly(benchmark::State& state, const Subject* subject) {
  pelcor::raster::DecodedRow row(kWidth);
  for (auto _ : state) {
    if (!DecodeOnce(*subject, row)) {
      state.SkipWithError("the picture does not decode");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ConvertOnly(benchmark::State& state, const Subject* subject, PackerKind kind) {
  if (!pelcor::raster::PackerAvailable(kind)) {
    state.SkipWithError("this processor lacks the instructions");
    return;
  }
  for (auto _ : state) ConvertOnce(*subject, kind);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void WholeCall(benchmark::State& state, const Subject* subject) {
  for (auto _ : state) {
    state.PauseTiming();
    const bool opened = ReopenCapture();
    state.ResumeTiming();
    if (!opened || ZqprintRPicture(subject->path.c_str()) != ZQ_STATUS_OK) {
      state.SkipWithError("the print failed");
      return;
    }
  }
  ZqCloseDevice();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Decoding, conversion and the whole call in turn, round after round, each
// timed by the processor time of this thread and by the wall clock. Taking
// turns keeps a change in the machine's load from favouring one of them;
// the medians become the counters of the summary.
void SideBySide(benchmark::State& state, const Subject* subject) {
  enum Piece { kDecode, kConvert, kWhole, kPieces };
  std::vector<double> cpu[kPieces];
  std::vector<double> wall[kPieces];
  pelcor::raster::DecodedRow row(kWidth);
  const auto timed = [&](Piece piece, const auto& work) {
    const double cpuStart = ThreadCpuMs();
    const double wallStart = WallMs();
    const bool ok = work();
    wall[piece].push_back(WallMs() - wallStart);
    cpu[piece].push_back(ThreadCpuMs() - cpuStart);
    return ok;
  };
  for (auto _ : state) {
    const bool decoded = timed(kDecode, [&] { return DecodeOnce(*subject, row); });
    timed(kConvert, [&] {
      ConvertOnce(*subject, pelcor::raster::ChosenPacker());
      return true;
    });
    const bool printed = ReopenCapture() && timed(kWhole, [&] { return ZqprintRPicture(subject->path.c_str()) == 0; });
    if (!decoded || !printed) {
      state.SkipWithError("decoding or printing failed");
      return;
    }
  }
  ZqCloseDevice();
  state.counters["decode_cpu_ms"] = Median(cpu[kDecode]);
  state.counters["convert_cpu_ms"] = Median(cpu[kConvert]);
  state.counters["whole_cpu_ms"] = Median(cpu[kWhole]);
  state.counters["decode_wall_ms"] = Median(wall[kDecode]);
  state.counters["convert_wall_ms"] = Median(wall[kConvert]);
  state.counters["whole_wall_ms"] = Median(wall[kWhole]);
}

// The PNG decoded and packed with 4-byte rows and with 3-byte rows, in
// turn, round after round: processor time of each, medians as counters.
void PngRowLayouts(benchmark::State& state, const Subject* before, const Subject* after) {
  std::vector<double> cpu[2];
  pelcor::raster::DecodedRow row(kWidth);
  const Subject* subjects[2] = {before, after};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const double start = ThreadCpuMs();
      const bool decoded = DecodeOnce(*subjects[i], row);
      ConvertOnce(*subjects[i], pelcor::raster::ChosenPacker());
      cpu[i].push_back(ThreadCpuMs() - start);
      if (!decoded) {
        state.SkipWithError("the picture does not decode");
        return;
      }
    }
  }
  state.counters["bgra_cpu_ms"] = Median(cpu[0]);
  state.counters["bgr_cpu_ms"] = Median(cpu[1]);
}

const char* PackerName(PackerKind kind) {
  switch (kind) {
    case PackerKind::Scalar: return "scalar";
    case PackerKind::Sse2: return "sse2";
    case PackerKind::Avx2: return "avx2";
  }
  return "?";
}

// The console table as usual; the counters of the side-by-side runs are
// kept by name for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        for (const auto& [name, counter] : run.counters) counters_[run.run_name.function_name][name] = counter.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The counter of a run, 0 when there is none.
  double Counter(const std::string& run, const std::string& name) const {
    const auto found = counters_.find(run);
    if (found == counters_.end()) return 0;
    const auto value = found->second.find(name);
    return value == found->second.end() ? 0 : value->second;
  }

 private:
  std::map<std::string, std::map<std::string, double>> counters_;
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
  std::printf("\nside by side, medians of rounds taking turns:\n");
  std::printf("%-6s %-5s %10s %10s %10s %14s %14s\n", "file", "clock", "decode ms", "convert ms", "whole ms",
              "convert/decode", "whole/decode");
  for (const Subject& s : subjects) {
    const std::string run = "side-by-side/" + s.label;
    if (reporter.Counter(run, "decode_cpu_ms") <= 0) continue;  // filtered out
    for (const char* clock : {"cpu", "wall"}) {
      const auto counter = [&](const char* piece) {
        return reporter.Counter(run, std::string(piece) + "_" + clock + "_ms");
      };
      PrintRatios(clock, s.label, counter("decode"), counter("convert"), counter("whole"));
    }
  }
  std::printf("goals: convert/decode <= 0.100, whole/decode <= 1.200 ('!' marks a miss); packer in use: %s\n",
              PackerName(pelcor::raster::ChosenPacker()));
  const double bgra = reporter.Counter("png-rows/bgra-vs-bgr", "bgra_cpu_ms");
  const double bgr = reporter.Counter("png-rows/bgra-vs-bgr", "bgr_cpu_ms");
  if (bgra > 0) {
    std::printf("png decode and pack, medians of rounds taking turns: 4-byte rows %.2f ms, 3-byte rows %.2f ms "
                "(%.1f%% less)\n", bgra, bgr, 100.0 * (bgra - bgr) / bgra);
  }
  for (const Subject& s : subjects) {
    std::vector<double> processes;
    for (int i = 0; i < 7; ++i) processes.push_back(TimeProcess(s.path));
    std::printf("whole process printing the %s (start, print into the capture file, exit): "
                "median %.1f ms, fastest %.1f ms of 7\n",
                s.label.c_str(), Median(processes), *std::min_element(processes.begin(), processes.end()));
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
      {"png", (dir / "receipt.png").string(), PictureFormat::Png, false, 4, {}},
      {"jpeg", (dir / "receipt.jpg").string(), PictureFormat::Jpeg, false, 4, {}},
  };
  Subject pngBefore{"png-bgra", subjects[0].path, PictureFormat::Png, true, 4, {}};
  const auto filler = pelcor::bench::ReceiptRows(kWidth);
  const bool written = pelcor::test::WritePng(subjects[0].path, kWidth, kHeight, filler) &&
                       pelcor::test::WriteJpeg(subjects[1].path, kWidth, kHeight, filler, 90);
  for (Subject& s : subjects) s.sampleRows = SampleRows(s);
  if (written) pngBefore.sampleRows = SampleRows(pngBefore);
  if (!written || subjects[0].sampleRows.empty() || subjects[1].sampleRows.empty() || pngBefore.sampleRows.empty()) {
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
    benchmark::RegisterBenchmark(("side-by-side/" + s.label).c_str(), SideBySide, &s)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(41);
  }

  benchmark::RegisterBenchmark("decode/png-bgra", DecodeOnly, &pngBefore)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("convert/png-bgra", ConvertOnly, &pngBefore, pelcor::raster::ChosenPacker())
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("png-rows/bgra-vs-bgr", PngRowLayouts, &pngBefore, &subjects[0])
      ->Unit(benchmark::kMillisecond)
      ->Iterations(41);

  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, subjects);
  benchmark::Shutdown();

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
