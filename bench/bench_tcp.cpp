// Network links over loopback TCP, each measured against what the plain
// socket calls do in the same run (the machine is shared: only ratios mean
// something):
//   - throughput of a 1 MiB write: ZqWriteLink against a blocking send loop,
//     the two alternating inside every iteration;
//   - open-to-first-byte: ZqOpenLink plus a one-byte ZqWriteLink until the
//     byte has reached the printer, against connect plus send;
//   - time to notice a dead peer: the printer resets the connection, then
//     the time until a write reports the failure; and, run once, a printer
//     that stops reading (the keep-alive and unacknowledged-data limits).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pelcor.h"
#include "support/fake_network_printer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = 1 << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A printer that takes everything as fast as it can and keeps nothing: each
// connection is drained by a thread of its own until the client closes. It
// counts the bytes so that a benchmark can wait for the first to arrive, and
// can reset every connection as soon as its first byte came.
class LoopbackSink {
 public:
  explicit LoopbackSink(bool resetOnFirstByte = false) : resetOnFirstByte_(resetOnFirstByte) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    ::listen(listenFd_, 64);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~LoopbackSink() {
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    for (auto& drainer : drainers_) drainer->thread.join();
    ::close(listenFd_);
  }

  std::uint16_t Port() const { return port_; }
  std::string Address() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  std::uint64_t Received() const { return received_.load(); }
  // Waits until more than `before` bytes have arrived in all.
  void WaitBeyond(std::uint64_t before) const {
    while (received_.load() <= before) std::this_thread::yield();
  }
  Clock::time_point LastReset() const {
    std::lock_guard lock(mutex_);
    return lastReset_;
  }

 private:
  struct Drainer {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop() {
    while (!stop_) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ReapFinishedDrainers();
      auto drainer = std::make_unique<Drainer>();
      Drainer* self = drainer.get();
      drainer->thread = std::thread([this, fd, self] {
        Drain(fd);
        self->done = true;
      });
      drainers_.push_back(std::move(drainer));
    }
  }
  // Thousands of connections come and go in a run: their threads are joined
  // as they end instead of piling up.
  void ReapFinishedDrainers() {
    for (auto it = drainers_.begin(); it != drainers_.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = drainers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  void Drain(int fd) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (;;) {
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      received_ += static_cast<std::uint64_t>(got);
      if (resetOnFirstByte_) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        std::lock_guard lock(mutex_);
        lastReset_ = Clock::now();
        break;
      }
    }
    ::close(fd);
  }

  bool resetOnFirstByte_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> received_{0};
  mutable std::mutex mutex_;
  Clock::time_point lastReset_{};
  std::thread acceptor_;
  std::vector<std::unique_ptr<Drainer>> drainers_;
};

int ConnectPlain(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t length) {
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void BM_Write1MiB_LinkAgainstSendLoop(benchmark::State& state) {
  LoopbackSink sink;
  ZqLink* link = nullptr;
  if (ZqOpenLink(sink.Address().c_str(), &link) != ZQ_STATUS_OK) {
    return state.SkipWithError("the link did not open");
  }
  const int plain = ConnectPlain(sink.Port());
  if (plain < 0) return state.SkipWithError("the plain socket did not connect");
  const std::vector<std::uint8_t> payload(kMiB, 0x55);
  Clock::duration linkTime{}, plainTime{};
  for (auto _ : state) {
    auto start = Clock::now();
    if (ZqWriteLink(link, payload.data(), static_cast<int32_t>(kMiB)) != static_cast<int32_t>(kMiB)) {
      return state.SkipWithError("a link write failed");
    }
    linkTime += Clock::now() - start;
    start = Clock::now();
    if (!SendAll(plain, payload.data(), kMiB)) return state.SkipWithError("a plain send failed");
    plainTime += Clock::now() - start;
  }
  ZqCloseLink(link);
  ::close(plain);
  const double n = static_cast<double>(state.iterations());
  state.counters["link_MiB_per_s"] = n / Seconds(linkTime);
  state.counters["send_MiB_per_s"] = n / Seconds(plainTime);
  state.counters["link_time_vs_send"] = Seconds(linkTime) / Seconds(plainTime);
}
BENCHMARK(BM_Write1MiB_LinkAgainstSendLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenToFirstByte(benchmark::State& state) {
  LoopbackSink sink;
  const std::uint8_t byte = 0x1B;
  Clock::duration linkTime{}, plainTime{};
  for (auto _ : state) {
    std::uint64_t before = sink.Received();
    auto start = Clock::now();
    ZqLink* link = nullptr;
    if (ZqOpenLink(sink.Address().c_str(), &link) != ZQ_STATUS_OK || ZqWriteLink(link, &byte, 1) != 1) {
      return state.SkipWithError("the link did not open or write");
    }
    sink.WaitBeyond(before);
    linkTime += Clock::now() - start;
    state.PauseTiming();
    ZqCloseLink(link);
    state.ResumeTiming();

    before = sink.Received();
    start = Clock::now();
    const int plain = ConnectPlain(sink.Port());
    if (plain < 0 || !SendAll(plain, &byte, 1)) return state.SkipWithError("plain socket failed");
    sink.WaitBeyond(before);
    plainTime += Clock::now() - start;
    state.PauseTiming();
    ::close(plain);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["link_us"] = Seconds(linkTime) / n * 1e6;
  state.counters["plain_us"] = Seconds(plainTime) / n * 1e6;
  state.counters["link_vs_plain"] = Seconds(linkTime) / Seconds(plainTime);
}
BENCHMARK(BM_OpenToFirstByte)->Unit(benchmark::kMicrosecond);

// The printer resets the connection after the first byte; from that moment
// until ZqWriteLink reports the failure.
void BM_NoticeResetPeer(benchmark::State& state) {
  LoopbackSink sink(true);
  const std::uint8_t byte = 0x1B;
  Clock::duration noticed{};
  for (auto _ : state) {
    state.PauseTiming();
    ZqLink* link = nullptr;
    if (ZqOpenLink(sink.Address().c_str(), &link) != ZQ_STATUS_OK) {
      return state.SkipWithError("the link did not open");
    }
    const std::uint64_t before = sink.Received();
    ZqWriteLink(link, &byte, 1);
    sink.WaitBeyond(before);
    state.ResumeTiming();
    int writes = 0;
    while (ZqWriteLink(link, &byte, 1) == 1) {
      if (++writes > 1000000) return state.SkipWithError("the reset was never noticed");
    }
    noticed += Clock::now() - sink.LastReset();
    state.PauseTiming();
    ZqCloseLink(link);
    state.ResumeTiming();
  }
  state.counters["reset_to_failed_write_us"] =
      Seconds(noticed) / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_NoticeResetPeer)->Unit(benchmark::kMicrosecond);

// A printer that stops reading: how long a large write runs before it fails.
// Once only: it takes seconds by design.
void BM_NoticeStalledPeer(benchmark::State& state) {
  for (auto _ : state) {
    pelcor::test::FakeNetworkPrinter printer;
    printer.SetReading(false);
    ZqLink* link = nullptr;
    if (ZqOpenLink(printer.Address().c_str(), &link) != ZQ_STATUS_OK) {
      return state.SkipWithError("the link did not open");
    }
    const std::vector<std::uint8_t> job(64 * kMiB, 0x55);
    const auto start = Clock::now();
    const int32_t result = ZqWriteLink(link, job.data(), static_cast<int32_t>(job.size()));
    state.counters["stall_to_failed_write_s"] = Seconds(Clock::now() - start);
    state.counters["write_result"] = result;
    ZqCloseLink(link);
  }
}
BENCHMARK(BM_NoticeStalledPeer)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
