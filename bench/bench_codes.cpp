// A QR code as a picture against the printer's own QR commands: the time to
// make one symbol's bytes, both forms taking turns in one run so that the
// machine's state is the same for each. The native form is not free: its
// data is encoded once with libzint too, to refuse what the largest symbol
// cannot hold. The picture adds drawing the modules and the raster bytes.
//
// Goal: the picture at most twice the native form's time per symbol.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "codes/code_symbols.h"

namespace {

using Clock = std::chrono::steady_clock;

pelcor::PrinterProfile QrPrinter() {
  pelcor::PrinterProfile profile;
  profile.printableDots = 576;
  profile.nativeQr = pelcor::Capability::kYes;
  return profile;
}

struct Subject {
  const char* label;
  std::string data;
  int moduleSize;
};

const Subject kSubjects[] = {
    {"receipt link (47 bytes, module 4)", "https://shop.example.com/r/2024-000123?sig=a81f", 4},
    {"invoice data (300 bytes, module 3)", std::string(300, 'Z'), 3},
};

double MedianMicroseconds(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Both forms in turn; their medians and the ratio (goal <= 2) are the
// counters of the result line.
void BM_QrPictureAgainstNative(benchmark::State& state) {
  const Subject& subject = kSubjects[state.range(0)];
  const pelcor::PrinterProfile profile = QrPrinter();
  pelcor::QrRequest native;
  native.data = subject.data;
  native.moduleSize = subject.moduleSize;
  pelcor::QrRequest picture = native;
  picture.form = pelcor::SymbolForm::kPicture;
  std::vector<double> nativeTimes, pictureTimes;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(pelcor::QrBytes(native, profile));
    auto middle = Clock::now();
    benchmark::DoNotOptimize(pelcor::QrBytes(picture, profile));
    auto end = Clock::now();
    nativeTimes.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
    pictureTimes.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
  }
  const double n = MedianMicroseconds(nativeTimes), p = MedianMicroseconds(pictureTimes);
  state.counters["native_us"] = n;
  state.counters["picture_us"] = p;
  state.counters["ratio"] = p / n;
  state.SetLabel(subject.label);
}
BENCHMARK(BM_QrPictureAgainstNative)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
