// SerialLine on its own: opening over an open line, what Close leaves behind, the
// write deadline, and what happens when the system refuses a resource.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>
#include <fstream>
#include <stdexcept>
#include <string>

#include "link/process_link.h"
#include "pelcor.h"
#include "serial_test_support.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override { comm_.SetComNumber(kSimulatedCom); }
  SimulatedComLine line_{kSimulatedCom};
  PrinterSimulator& sim_ = line_.Printer();
  SerialLine comm_;
};

TEST_F(SerialLineTest, FreshObjectHasTheDefaultsAndNoLine) {
  SerialLine fresh;
  EXPECT_EQ(fresh.ComNumber(), 1);
  EXPECT_EQ(fresh.Speed(), 9600);
  EXPECT_EQ(fresh.FlowMode(), 0);
  EXPECT_FALSE(fresh.IsLineOpen());
  EXPECT_TRUE(fresh.WorkerEnded());
  EXPECT_EQ(fresh.ReceiveCapacity(), SerialLine::kInitialBufferSize);
  std::uint8_t byte = 0;
  EXPECT_EQ(fresh.Read(&byte, 1, 0), -1);
  EXPECT_FALSE(fresh.Write(&byte, 1));
  fresh.Close();  // nothing open: nothing happens
}

TEST_F(SerialLineTest, OpeningAnOpenLineClosesItFirst) {
  ASSERT_TRUE(comm_.Open());
  EXPECT_FALSE(comm_.WorkerEnded());
  sim_.Send({1, 2});
  ASSERT_TRUE(WaitForBuffered(comm_, 2, 2s));
  // Without closing first, the line's own lock would refuse the second opening.
  ASSERT_TRUE(comm_.Open());
  EXPECT_EQ(comm_.ReceivedCount(), 0u);
  sim_.Send({3});
  std::uint8_t got[4] = {};
  ASSERT_EQ(comm_.Read(got, 4, 2000), 1);
  EXPECT_EQ(got[0], 3);
}

TEST_F(SerialLineTest, CloseStopsTheWorkerEmptiesTheBufferAndFreesTheLine) {
  ASSERT_TRUE(comm_.Open());
  sim_.Send(Pattern(2500));
  ASSERT_TRUE(WaitForBuffered(comm_, 2500, 2s));
  comm_.Close();
  EXPECT_TRUE(comm_.WorkerEnded());
  EXPECT_FALSE(comm_.IsLineOpen());
  EXPECT_EQ(comm_.ReceivedCount(), 0u);
  EXPECT_EQ(comm_.ReceiveCapacity(), 4u * SerialLine::kInitialBufferSize);  // never shrinks
  SerialLine other;
  other.SetComNumber(kSimulatedCom);
  EXPECT_TRUE(other.Open());
}

// A write returns once the line has taken the bytes; closing straight after
// must not throw away what the printer has not read yet. The simulator stops
// reading so that the bytes are still on their way when the line closes.
TEST_F(SerialLineTest, BytesWrittenJustBeforeCloseStillArrive) {
  ASSERT_TRUE(comm_.Open());
  sim_.SetReading(false);
  const std::vector<std::uint8_t> job = Pattern(9);
  ASSERT_TRUE(comm_.Write(job.data(), static_cast<int>(job.size())));
  comm_.Close();
  sim_.SetReading(true);
  ASSERT_TRUE(sim_.WaitForReceived(job.size(), 2s));
  EXPECT_EQ(sim_.Received(), job);
}

TEST_F(SerialLineTest, SecondOpeningOfAHeldLineFails) {
  ASSERT_TRUE(comm_.Open());
  SerialLine other;
  other.SetComNumber(kSimulatedCom);
  EXPECT_FALSE(other.Open());
  EXPECT_FALSE(other.IsLineOpen());
  EXPECT_TRUE(other.WorkerEnded());
}

TEST_F(SerialLineTest, ReadTakesOldestBytesFirstAcrossManyArrivals) {
  ASSERT_TRUE(comm_.Open());
  const Bytes all = Pattern(5000);
  for (std::size_t at = 0; at < all.size(); at += 500) {
    sim_.Send(Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                    all.begin() + static_cast<std::ptrdiff_t>(at + 500)));
  }
  Bytes got;
  std::uint8_t chunk[333];
  while (got.size() < all.size()) {
    const int n = comm_.Read(chunk, sizeof chunk, 2000);
    ASSERT_GT(n, 0);
    got.insert(got.end(), chunk, chunk + n);
  }
  EXPECT_EQ(got, all);
  EXPECT_EQ(comm_.Read(chunk, 0, 0), 0);
  EXPECT_EQ(comm_.Read(chunk, 1, 20), -100);
}

// Nice values of this process's threads, read from /proc.
std::vector<int> ThreadNiceValues() {
  std::vector<int> values;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends at the last ')': state is
    // field 3, nice field 19.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) values.push_back(std::stoi(field));
    }
  }
  return values;
}

// Whether a thread of this process may lower its nice value.
bool ThreadsMayRaisePriority() {
  bool allowed = false;
  std::thread probe([&] {
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    allowed = errno == 0 && ::setpriority(PRIO_PROCESS, self, nice - 1) == 0;
  });
  probe.join();
  return allowed;
}

TEST_F(SerialLineTest, WorkerRunsOneStepAboveNormalPriorityWhereAllowed) {
  if (!ThreadsMayRaisePriority()) GTEST_SKIP() << "no right to raise a thread's priority here";
  errno = 0;
  const int normal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  ASSERT_TRUE(comm_.Open());
  const std::vector<int> nice = ThreadNiceValues();
  // The worker, and no other thread, runs one step above normal.
  EXPECT_EQ(std::count(nice.begin(), nice.end(), normal - 1), 1);
  comm_.Close();
  const std::vector<int> after = ThreadNiceValues();
  EXPECT_EQ(std::count(after.begin(), after.end(), normal - 1), 0);
}

TEST(SerialLineDeadlineTest, TenMillisecondsPerBytePlusTenSeconds) {
  EXPECT_EQ(SerialLine::WriteDeadline(0), 10000ms);
  EXPECT_EQ(SerialLine::WriteDeadline(10), 10100ms);
  EXPECT_EQ(SerialLine::WriteDeadline(1000), 20000ms);
}

// The system refusing resources, each in a child process of its own so that
// the lowered limits do not reach the other tests.
class SerialLineRefusedTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// From here on no new descriptor can be had.
void RefuseNewDescriptors() {
  const int lowestFree = ::dup(0);
  if (lowestFree < 0) std::_Exit(90);
  ::close(lowestFree);
  const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(91);
}

// From here on there is no room for another thread's stack.
void RefuseNewThreadStacks() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long long kib = -1;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) kib = std::stoll(line.substr(7));
  }
  if (kib < 0) std::_Exit(92);
  const auto bytes = static_cast<rlim_t>(kib + 1024) * 1024;
  const rlimit limit{bytes, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(93);
}

// Child of the test below; the exit code names the first check that failed.
int ConstructWithoutDescriptors() {
  RefuseNewDescriptors();
  try {
    SerialLine comm;
    return 1;
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != "can't create event1 in CComm::CComm") return 2;
  }
  // Through the export: -1, and no half-built port stays in the slot.
  if (ZqOpenDevice(kSimulatedCom, 9600, 1) != ZQ_STATUS_LINK_FAILED) return 3;
  if (ProcessLink().Port() != nullptr) return 4;
  return 0;
}

TEST_F(SerialLineRefusedTest, NoDescriptorForTheWakeUpMakesConstructionThrow) {
  EXPECT_EXIT(std::_Exit(ConstructWithoutDescriptors()), ::testing::ExitedWithCode(0), "");
}

bool BuiltWithSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Child of the test below; the exit code names the first check that failed.
int OpenWithoutThreads() {
  SimulatedComLine line(kSimulatedCom);
  SerialLine comm;
  comm.SetComNumber(kSimulatedCom);
  RefuseNewThreadStacks();
  try {
    comm.Open();
    return 1;
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) != "CComm::Open can't create worker thread") return 2;
  }
  if (comm.IsLineOpen()) return 3;
  // Through the export: -1, and the unopened port stays in the slot.
  if (ZqOpenDevice(kSimulatedCom, 9600, 1) != ZQ_STATUS_LINK_FAILED) return 4;
  const PrinterPort* port = ProcessLink().Port();
  if (port == nullptr || port->IsOpen() || ZqIsDeviceOpen()) return 5;
  // The failed openings let go of the line: it opens once threads can be had.
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &unlimited);
  if (!comm.Open()) return 6;
  if (ZqOpenDevice(kSimulatedCom, 9600, 1) != ZQ_STATUS_LINK_FAILED) return 7;  // comm holds it
  comm.Close();
  if (ZqOpenDevice(kSimulatedCom, 9600, 1) != ZQ_STATUS_OK) return 8;
  ZqCloseDevice();
  return 0;
}

TEST_F(SerialLineRefusedTest, NoWorkerThreadMakesOpeningThrowAndFreesTheLine) {
  if (BuiltWithSanitizer()) {
    GTEST_SKIP() << "sanitizers reserve address space themselves; a limit on it breaks them";
  }
  EXPECT_EXIT(std::_Exit(OpenWithoutThreads()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelcor::test
