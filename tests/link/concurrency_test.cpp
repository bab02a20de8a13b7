// Several threads on the library at once. Calls on one link must wait for
// each other: every result is one that a single caller could have seen, and
// what reaches the printer is whole commands, never one caller's bytes
// inside another's. Built and run under ThreadSanitizer and AddressSanitizer
// by the test run (scripts/test.d).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/fake_network_printer.h"
#include "support/printer_simulator.h"
#include "support/scoped_env.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using ByteString = std::vector<uint8_t>;

constexpr int kThreads = 4;

// One export a hammering thread may call, and the results a single caller
// could see from it.
struct Call {
  const char* name;
  std::function<int32_t()> run;
  std::set<int32_t> allowed;
};

// Runs `perThread` calls picked at random from `calls` on each of four
// threads at once; returns the descriptions of results no single caller
// could have seen.
std::vector<std::string> Hammer(const std::vector<Call>& calls, int perThread) {
  std::vector<std::string> unexpected;
  std::mutex unexpectedMutex;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(1234 + t));
      std::uniform_int_distribution<std::size_t> pick(0, calls.size() - 1);
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < perThread; ++i) {
        const Call& call = calls[pick(random)];
        const int32_t result = call.run();
        if (call.allowed.count(result) == 0) {
          const std::lock_guard hold(unexpectedMutex);
          unexpected.push_back(std::string(call.name) + " gave " + std::to_string(result));
        }
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  return unexpected;
}

// Cuts `bytes` into the given commands; false when something else is found
// (a command cut by another caller's bytes).
bool OnlyWholeCommands(const ByteString& bytes, const std::vector<ByteString>& commands,
                       std::size_t* count) {
  std::size_t at = 0;
  *count = 0;
  while (at < bytes.size()) {
    bool matched = false;
    for (const ByteString& command : commands) {
      if (bytes.size() - at >= command.size() &&
          std::equal(command.begin(), command.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
        at += command.size();
        ++*count;
        matched = true;
        break;
      }
    }
    if (!matched) {
      std::string context;
      for (std::size_t i = at; i < bytes.size() && i < at + 12; ++i) context += std::to_string(bytes[i]) + " ";
      ADD_FAILURE() << "not a whole command at byte " << at << " of " << bytes.size() << ": " << context;
      return false;
    }
  }
  return true;
}

const std::vector<ByteString> kCommands = {
    {0x1B, 0x40},                          // init, and the raw write
    {0x1B, 0x2D, 0x01, 0x1C, 0x2D, 0x01},  // underline: two writes that belong together
    {0x10, 0x04, 0x01},                    // status request
    {'a', 'b', 'c', 0x0A},                 // text
};

std::vector<Call> CommonCalls(int32_t status, std::set<int32_t> statusResults) {
  static const uint8_t kInit[] = {0x1B, 0x40};
  return {
      {"init", [] { return ZqInitprint(); }, {0, -4}},
      {"write", [] { return ZqWritedata(kInit, 2); }, {2, -4}},
      {"underline", [] { return ZqEnableUnderline(true); }, {0, -4}},
      {"text", [] { return ZqPrintstr("abc\n"); }, {0, -4}},
      {"open?", [] { return ZqIsDeviceOpen() ? 1 : 0; }, {0, 1}},
      {"status", [status] { return ZqGetstatus(status); }, std::move(statusResults)},
      {"close", [] { return ZqCloseDevice(); }, {0}},
  };
}

TEST(ConcurrencyTest, FourThreadsOnTheCapturePort) {
  ResetProcessLink();
  TempWorkDir dir;
  std::vector<Call> calls = CommonCalls(1, {0, -4});
  calls.push_back({"open", [] { return ZqOpenDevice(ZQ_PORT_CAPTURE, 9600, 0); }, {0}});
  calls.push_back({"open by address", [] { return ZqOpenDeviceAt("file:cmd.dat"); }, {0}});
  const std::vector<std::string> unexpected = Hammer(calls, 150);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  std::size_t count = 0;
  EXPECT_TRUE(OnlyWholeCommands(ReadFileBytes("cmd.dat"), kCommands, &count));
  ResetProcessLink();
}

// Waits until the simulator has received nothing new for a while.
void WaitForQuiet(const PrinterSimulator& sim) {
  std::size_t seen = sim.ReceivedCount();
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(100ms);
    const std::size_t now = sim.ReceivedCount();
    if (now == seen) return;
    seen = now;
  }
}

TEST(ConcurrencyTest, FourThreadsOnACOMLine) {
  ResetProcessLink();
  PrinterSimulator sim;
  sim.SetStatus(1, 0x12);
  const ScopedEnv line(ComLineVariable(5), sim.DevicePath());
  // A slow run (under a sanitizer) may see an answer come too late: -6 is
  // what a single caller sees then too.
  std::vector<Call> calls = CommonCalls(1, {0x12, -4, -6});
  calls.push_back({"open", [] { return ZqOpenDevice(5, 9600, 0); }, {0}});
  std::vector<std::string> unexpected = Hammer(calls, 60);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // Closing the line throws away what it has not sent yet, so the bytes are
  // checked on a second round that keeps the line open until all arrived.
  calls.pop_back();  // open
  calls.pop_back();  // close
  ASSERT_EQ(ZqOpenDevice(5, 9600, 0), ZQ_STATUS_OK);
  WaitForQuiet(sim);
  sim.ClearReceived();
  for (Call& call : calls) call.allowed.erase(-4);
  unexpected = Hammer(calls, 60);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  WaitForQuiet(sim);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  std::size_t count = 0;
  EXPECT_TRUE(OnlyWholeCommands(sim.Received(), kCommands, &count));
  EXPECT_GT(count, 100u);
}

// Numbered records: record i of link k is 8 bytes of k and i.
ByteString Record(uint8_t linkId, uint32_t i) {
  return {linkId, linkId, static_cast<uint8_t>(i >> 24), static_cast<uint8_t>(i >> 16),
          static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0xEE, linkId};
}

ByteString Records(uint8_t linkId, uint32_t count) {
  ByteString all;
  for (uint32_t i = 0; i < count; ++i) {
    const ByteString record = Record(linkId, i);
    all.insert(all.end(), record.begin(), record.end());
  }
  return all;
}

void WriteRecords(ZqLink* link, uint8_t linkId, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const ByteString record = Record(linkId, i);
    ASSERT_EQ(ZqWriteLink(link, record.data(), 8), 8);
  }
}

TEST(ConcurrencyTest, TwoLinksFromTwoThreadsEachGetTheirOwnBytesInOrder) {
  TempWorkDir dir;
  FakeNetworkPrinter printer;
  ZqLink* network = nullptr;
  ZqLink* file = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &network), ZQ_STATUS_OK);
  ASSERT_EQ(ZqOpenLink("file:job.bin", &file), ZQ_STATUS_OK);
  constexpr uint32_t kCount = 2000;
  std::thread toNetwork([&] { WriteRecords(network, 1, kCount); });
  std::thread toFile([&] { WriteRecords(file, 2, kCount); });
  toNetwork.join();
  toFile.join();
  EXPECT_EQ(ZqCloseLink(network), ZQ_STATUS_OK);
  EXPECT_EQ(ZqCloseLink(file), ZQ_STATUS_OK);
  EXPECT_EQ(printer.Received(0), Records(1, kCount));
  EXPECT_EQ(ReadFileBytes("job.bin"), Records(2, kCount));
}

TEST(ConcurrencyTest, FourThreadsOnOneLinkWriteWholeRecords) {
  FakeNetworkPrinter printer;
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  constexpr uint32_t kCount = 500;
  std::vector<std::thread> threads;
  for (uint8_t id = 1; id <= kThreads; ++id) threads.emplace_back([=] { WriteRecords(link, id, kCount); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  // Every record whole, and each thread's records in its own order.
  const ByteString received = printer.Received(0);
  ASSERT_EQ(received.size(), std::size_t{kThreads} * kCount * 8);
  std::vector<uint32_t> next(kThreads + 1, 0);
  for (std::size_t at = 0; at < received.size(); at += 8) {
    const uint8_t id = received[at];
    ASSERT_TRUE(id >= 1 && id <= kThreads) << "at " << at;
    const ByteString expected = Record(id, next[id]++);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + static_cast<std::ptrdiff_t>(at)))
        << "record cut at " << at;
  }
}

TEST(ConcurrencyTest, ClosingALinkWhileAnotherThreadUsesIt) {
  TempWorkDir dir;
  for (int round = 0; round < 20; ++round) {
    ZqLink* link = nullptr;
    ASSERT_EQ(ZqOpenLink("file:job.bin", &link), ZQ_STATUS_OK);
    std::atomic<bool> closed{false};
    std::thread writer([&] {
      const uint8_t data[] = {0x1B, 0x40};
      for (;;) {
        const int32_t result = ZqWriteLink(link, data, 2);
        if (result == ZQ_STATUS_NO_LINK) break;
        ASSERT_EQ(result, 2);
        ZqPrinterState state{};
        const int32_t query = ZqQueryPrinterState(link, &state);
        // A capture never answers: the query is not done, or the link is gone.
        ASSERT_TRUE(query == ZQ_STATUS_NOT_DONE || query == ZQ_STATUS_NO_LINK) << query;
      }
      EXPECT_TRUE(closed.load()) << "-4 only once the link is closed";
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    closed = true;
    EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
    writer.join();
  }
}

// Threads still writing on a link that another thread closes, while that
// thread opens the next printer at once: the new link's memory is often the
// closed one's, and a handle that was the link's address sent the old
// writers' bytes to the new printer. Their writes must end with -4 and the
// new printer get only its own bytes.
TEST(ConcurrencyTest, WritersOnAClosedLinkNeverReachTheNextLinkOpened) {
  TempWorkDir dir;
  constexpr int kWriters = 4;
  for (int round = 0; round < 20; ++round) {
    ZqLink* first = nullptr;
    ASSERT_EQ(ZqOpenLink("file:first.bin", &first), ZQ_STATUS_OK);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&] {
        const uint8_t mark[] = {'A', 'A', 'A', 'A'};
        while (!stop) {
          if (ZqWriteLink(first, mark, sizeof mark) == ZQ_STATUS_NO_LINK) std::this_thread::yield();
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 3));
    ASSERT_EQ(ZqCloseLink(first), ZQ_STATUS_OK);
    ZqLink* second = nullptr;
    ASSERT_EQ(ZqOpenLink("file:second.bin", &second), ZQ_STATUS_OK);
    EXPECT_NE(second, first) << "a closed handle came back";
    const uint8_t own[] = {'B', 'B'};
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ZqWriteLink(second, own, sizeof own), 2);
    stop = true;
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(ZqWriteLink(first, own, sizeof own), ZQ_STATUS_NO_LINK);
    ASSERT_EQ(ZqCloseLink(second), ZQ_STATUS_OK);
    const std::vector<uint8_t> received = ReadFileBytes(dir.Path() / "second.bin");
    EXPECT_EQ(received, std::vector<uint8_t>(100, 'B')) << "round " << round;
  }
}

}  // namespace
}  // namespace pelcor::test
