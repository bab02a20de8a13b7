// A COM line over a pseudo-terminal, through the exports: write and read
// throughput, how long a waiting read takes to return once a byte arrives
// (the receive worker's share of the delay), and what taking in a pile of
// unread bytes costs per byte as the pile grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "link/process_link.h"
#include "link/serial_port.h"
#include "pelcor.h"
#include "support/printer_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using pelcor::test::PrinterSimulator;

constexpr int kCom = 5;
constexpr std::size_t kMiB = 1 << 20;
constexpr int kReadChunk = 4096;

// The simulator on COM5, silent so that payload bytes are never taken for
// requests; the line opened without flow control at 115200.
class SimulatedLine {
 public:
  SimulatedLine() {
    sim_.SetSilent(true);
    ::setenv("PELCOR_COM5", sim_.DevicePath().c_str(), 1);
    ok_ = ZqOpenDevice(kCom, 115200, 0) == ZQ_STATUS_OK;
  }
  ~SimulatedLine() {
    ZqCloseDevice();
    ::unsetenv("PELCOR_COM5");
  }
  bool ok() const { return ok_; }
  PrinterSimulator& sim() { return sim_; }
  const pelcor::SerialLine& comm() const {
    return static_cast<pelcor::SerialPort*>(pelcor::ProcessLink().Port())->Comm();
  }

 private:
  PrinterSimulator sim_;
  bool ok_ = false;
};

std::vector<std::uint8_t> Payload(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
  return bytes;
}

void BM_WriteOneMiB(benchmark::State& state) {
  SimulatedLine line;
  if (!line.ok()) return state.SkipWithError("the simulated line did not open");
  const auto payload = Payload(kMiB);
  for (auto _ : state) {
    if (ZqWritedata(payload.data(), static_cast<int>(payload.size())) != static_cast<int>(kMiB) ||
        !line.sim().WaitForReceived(kMiB, std::chrono::seconds(10))) {
      return state.SkipWithError("write failed");
    }
    state.PauseTiming();
    line.sim().ClearReceived();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_WriteOneMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadOneMiBIn4KiBCalls(benchmark::State& state) {
  SimulatedLine line;
  if (!line.ok()) return state.SkipWithError("the simulated line did not open");
  const auto payload = Payload(kMiB);
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (auto _ : state) {
    line.sim().Send(payload);
    std::size_t got = 0;
    while (got < kMiB) {
      const int n = ZqReaddata(chunk.data(), kReadChunk);
      if (n <= 0) return state.SkipWithError("read failed");
      got += static_cast<std::size_t>(n);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_ReadOneMiBIn4KiBCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

double MedianMicroseconds(std::vector<Clock::duration> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2),
                   samples.end());
  return std::chrono::duration<double, std::micro>(samples[samples.size() / 2]).count();
}

// A read already waiting when the printer sends one byte: from the Send to
// the read's return.
void BM_WaitingReadLatency(benchmark::State& state) {
  SimulatedLine line;
  if (!line.ok()) return state.SkipWithError("the simulated line did not open");
  std::vector<Clock::duration> samples;
  for (auto _ : state) {
    Clock::time_point sentAt;
    std::thread printer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the read is waiting by now
      sentAt = Clock::now();
      line.sim().Send({0x12});
    });
    std::uint8_t byte = 0;
    const int n = ZqReaddata(&byte, 1);
    const auto returnedAt = Clock::now();
    printer.join();
    if (n != 1) return state.SkipWithError("no byte");
    samples.push_back(returnedAt - sentAt);
    state.SetIterationTime(std::chrono::duration<double>(returnedAt - sentAt).count());
  }
  state.counters["median_us"] = MedianMicroseconds(samples);
}
BENCHMARK(BM_WaitingReadLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// Bytes already in the receive buffer: the read takes them without waiting.
void BM_BufferedRead(benchmark::State& state) {
  SimulatedLine line;
  if (!line.ok()) return state.SkipWithError("the simulated line did not open");
  std::vector<Clock::duration> samples;
  for (auto _ : state) {
    state.PauseTiming();
    line.sim().Send({1, 2, 3, 4});
    while (line.comm().ReceivedCount() < 4) std::this_thread::yield();
    state.ResumeTiming();
    std::uint8_t bytes[4];
    const auto start = Clock::now();
    const int n = ZqReaddata(bytes, 4);
    samples.push_back(Clock::now() - start);
    if (n != 4) return state.SkipWithError("short read");
  }
  state.counters["median_us"] = MedianMicroseconds(samples);
}
BENCHMARK(BM_BufferedRead)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The printer sends `range(0)` MiB that nobody reads: from the first byte
// sent until the receive worker holds them all. The time per byte at 32 MiB
// against the one at 1 MiB shows whether taking in costs more as the unread
// pile grows (the pseudo-terminal's own cost per byte is the same for both).
void BM_UnreadPileTakenIn(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0)) * kMiB;
  const auto payload = Payload(length);
  double seconds = 0;
  for (auto _ : state) {
    SimulatedLine line;  // a fresh line each time: the buffer starts small
    if (!line.ok()) return state.SkipWithError("the simulated line did not open");
    const auto start = Clock::now();
    line.sim().Send(payload);
    while (line.comm().ReceivedCount() < length) {
      if (Clock::now() - start > std::chrono::seconds(300)) {
        return state.SkipWithError("the worker did not take everything in");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += took;
    state.SetIterationTime(took);
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(length);
  state.counters["ns_per_byte"] = seconds * 1e9 / bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_UnreadPileTakenIn)
    ->Arg(1)->Arg(8)->Arg(32)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
