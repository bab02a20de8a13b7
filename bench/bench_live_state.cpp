// Live state and confirmation over loopback TCP against the emulator, each
// figure set beside what it is measured against in the same run (the
// machine is shared: only ratios mean something):
//   - a state change in the emulator (the cover opened or closed) until the
//     watcher's callback has it: with the printer's automatic status, and
//     with DLE EOT polling every kPollMs where the printer has none. The
//     goals: under 5 ms with automatic status, under the poll interval plus
//     5 ms without. Counters give the mean and the worst case.
//   - confirming a 40-line receipt printed at the emulator's speed: the
//     receipt written and ZqConfirmPrinted returned, against the paper time
//     alone (the emulator's printed length over its speed) and against the
//     least any confirmation costs (PlainSocketReceipt: the same bytes and
//     GS r 1 over a plain socket, the answer read with recv). The excess is
//     set against one status round trip (ZqQueryPrinterState / 4) measured
//     on the same link. Goal: the excess within one round trip. Part of the
//     excess over the paper time is the emulator's own (its clock and the
//     paper it counts), which PlainSocketReceipt shows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pelcor.h"
#include "virtual_printer/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 100;
constexpr double kSpeedMmPerSecond = 250;  // a common thermal printer's speed
constexpr int kReceiptLines = 40;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The emulator on 127.0.0.1 and a port of the system's choice, served by a
// thread of its own for the life of the object.
class ServedPrinter {
 public:
  explicit ServedPrinter(vprinter::EmulatorConfig config) : emulator_(std::move(config)) {
    line_ = vprinter::EmulatorLine::Listen(emulator_, "127.0.0.1", 0);
    thread_ = std::thread([this] { line_->Run(); });
  }
  ~ServedPrinter() {
    line_->Stop();
    thread_.join();
  }
  vprinter::Emulator& Printer() { return emulator_; }
  std::string Address() const { return "socket://" + line_->Address() + "?profile=pelcor-reference"; }

 private:
  vprinter::Emulator emulator_;
  std::unique_ptr<vprinter::EmulatorLine> line_;
  std::thread thread_;
};

// What the callback saw last: the cover's state and when.
struct CoverWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool coverOpen = false;
  Clock::time_point seenAt;
  std::uint64_t sequence = 0;
};

void RecordCover(ZqLink*, const ZqStateChange* change, void* context) {
  auto* watch = static_cast<CoverWatch*>(context);
  const Clock::time_point now = Clock::now();
  const std::lock_guard lock(watch->mutex);
  watch->coverOpen = change->state.coverOpen;
  watch->seenAt = now;
  watch->sequence = change->sequence;
  watch->changed.notify_all();
}

// Opens and closes the cover in turn; each iteration is the time from the
// change in the emulator until the callback reports it.
void StateChangeToCallback(benchmark::State& state, bool automaticStatus) {
  vprinter::EmulatorConfig config;
  config.automaticStatus = automaticStatus;
  ServedPrinter printer(config);
  ZqLink* link = nullptr;
  if (ZqOpenLink(printer.Address().c_str(), &link) != ZQ_STATUS_OK) {
    state.SkipWithError("the emulator cannot be reached");
    return;
  }
  CoverWatch watch;
  if (ZqWatchPrinterState(link, kPollMs, RecordCover, &watch) != ZQ_STATUS_OK) {
    state.SkipWithError("the link cannot be watched");
    ZqCloseLink(link);
    return;
  }
  // The first change is the state found; let the watch settle into its way
  // (automatic status or polling) before timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  bool open = false;
  double total = 0, worst = 0;
  std::minstd_rand random(2026);
  std::uniform_int_distribution<int> phase(0, kPollMs);
  for (auto _ : state) {
    // A change comes at any moment of the poll's cycle, not right after the
    // answer that ended the last iteration.
    std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
    open = !open;
    const Clock::time_point changedAt = Clock::now();
    printer.Printer().SetCoverOpen(open);
    std::unique_lock lock(watch.mutex);
    if (!watch.changed.wait_for(lock, std::chrono::seconds(5), [&] { return watch.coverOpen == open; })) {
      state.SkipWithError("the change never reached the callback");
      break;
    }
    const double latency = Milliseconds(watch.seenAt - changedAt);
    state.SetIterationTime(latency / 1000.0);
    total += latency;
    worst = std::max(worst, latency);
  }
  state.counters["mean_ms"] = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["worst_ms"] = worst;
  state.counters["goal_ms"] = automaticStatus ? 5.0 : kPollMs + 5.0;
  ZqStopWatchingPrinterState(link);
  ZqCloseLink(link);
}

std::vector<std::uint8_t> ReceiptBytes() {
  std::vector<std::uint8_t> bytes = {0x1B, 0x40};  // ESC @
  for (int i = 1; i <= kReceiptLines; ++i) {
    const std::string line = "Item " + std::to_string(i) + std::string(30, '.') + std::to_string(i * 3) + ".50\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  return bytes;
}

// One status round trip on the link: ZqQueryPrinterState asks four times.
double StatusRoundTripMs(ZqLink* link) {
  constexpr int kRounds = 20;
  ZqPrinterState s{};
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const Clock::time_point start = Clock::now();
    if (ZqQueryPrinterState(link, &s) != ZQ_STATUS_OK) return -1;
    times.push_back(Milliseconds(Clock::now() - start) / 4.0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void ConfirmReceipt(benchmark::State& state) {
  vprinter::EmulatorConfig config;
  config.speedMmPerSecond = kSpeedMmPerSecond;
  ServedPrinter printer(config);
  ZqLink* link = nullptr;
  if (ZqOpenLink(printer.Address().c_str(), &link) != ZQ_STATUS_OK) {
    state.SkipWithError("the emulator cannot be reached");
    return;
  }
  const double roundTripMs = StatusRoundTripMs(link);
  const std::vector<std::uint8_t> receipt = ReceiptBytes();
  double excessTotal = 0, paperTotal = 0;
  for (auto _ : state) {
    const double printedBefore = printer.Printer().State().printedMm;
    const Clock::time_point start = Clock::now();
    if (ZqWriteLink(link, receipt.data(), static_cast<int32_t>(receipt.size())) !=
        static_cast<int32_t>(receipt.size())) {
      state.SkipWithError("the receipt did not go out");
      break;
    }
    const int32_t result = ZqConfirmPrinted(link, 0);
    const double elapsedMs = Milliseconds(Clock::now() - start);
    if (result != ZQ_CONFIRM_PRINTED) {
      state.SkipWithError("the receipt was not confirmed");
      break;
    }
    const double paperMs = (printer.Printer().State().printedMm - printedBefore) / kSpeedMmPerSecond * 1000.0;
    state.SetIterationTime(elapsedMs / 1000.0);
    paperTotal += paperMs;
    excessTotal += elapsedMs - paperMs;
  }
  const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["paper_ms"] = paperTotal / n;
  state.counters["excess_ms"] = excessTotal / n;
  state.counters["round_trip_ms"] = roundTripMs;
  state.counters["excess_in_round_trips"] = roundTripMs > 0 ? excessTotal / n / roundTripMs : -1;
  ZqCloseLink(link);
}

// The same receipt and GS r 1 over a plain socket, the answer read with
// recv: the least any confirmation can cost, set beside ConfirmReceipt.
void PlainSocketReceipt(benchmark::State& state) {
  vprinter::EmulatorConfig config;
  config.speedMmPerSecond = kSpeedMmPerSecond;
  ServedPrinter printer(config);
  const std::string hostPort = printer.Address().substr(std::strlen("socket://"));
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(hostPort.substr(hostPort.rfind(':') + 1))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    state.SkipWithError("the emulator cannot be reached");
    ::close(fd);
    return;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<std::uint8_t> job = ReceiptBytes();
  job.insert(job.end(), {0x1D, 0x72, 0x01});  // GS r 1
  double excessTotal = 0;
  for (auto _ : state) {
    const double printedBefore = printer.Printer().State().printedMm;
    const Clock::time_point start = Clock::now();
    if (::send(fd, job.data(), job.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(job.size())) {
      state.SkipWithError("the receipt did not go out");
      break;
    }
    std::uint8_t answer = 0;
    if (::recv(fd, &answer, 1, 0) != 1) {
      state.SkipWithError("no answer to GS r");
      break;
    }
    const double elapsedMs = Milliseconds(Clock::now() - start);
    const double paperMs = (printer.Printer().State().printedMm - printedBefore) / kSpeedMmPerSecond * 1000.0;
    state.SetIterationTime(elapsedMs / 1000.0);
    excessTotal += elapsedMs - paperMs;
  }
  state.counters["excess_ms"] = excessTotal / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  ::close(fd);
}

}  // namespace

BENCHMARK(PlainSocketReceipt)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StateChangeToCallback, automatic_status, true)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StateChangeToCallback, polling, false)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ConfirmReceipt)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
