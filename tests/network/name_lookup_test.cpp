// Name lookups bounded by the opening's time-out, against a name server of
// the test's own on 127.0.0.1 inside a network namespace: nothing here can
// reach a real one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "isolated_network.h"
#include "link/name_lookup.h"
#include "link/socket_port.h"
#include "pelcor.h"
#include "support/child_process.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Well under the resolver's own 10 s (two attempts of 5 s), above the 1 s
// the openings here are given.
constexpr auto kBoundWithMargin = 3s;
constexpr auto kChildLimit = 40s;
// The isolated /etc/hosts knows localhost only, so this name goes on to the DNS step and reaches
// LoopbackNameServer. The top-level domain .invalid is reserved and has no real hosts.
const std::string kUnansweredName = "printer.example.invalid";

// Returns only the duration, so the action hands its own result out through a captured variable.
// The steady clock keeps a change of the system time from upsetting the bounds.
template <typename Action>
Clock::duration TimeOf(Action&& action) {
  const auto start = Clock::now();
  action();
  return Clock::now() - start;
}

// Expectations in the body fail in the child, where this process's gtest can't count them, so the
// exit status is what turns them into a failure here. The skip returns before that check, because
// exitStatus is still -1 when no namespace was had.
void RunOrSkip(const std::function<void()>& body) {
  const IsolatedRun run = RunIsolated(body, kChildLimit);
  if (!run.isolated) GTEST_SKIP() << "no network namespace of our own: " << run.why;
  EXPECT_EQ(run.exitStatus, 0) << "the isolated part failed (its messages are above)";
}

// A listener on a loopback address that takes one connection and reads
// what comes.
class OneClientListener {
 public:
  // Port 0 lets the kernel choose a free port, and getsockname then reads the choice back for
  // Port(). A given port lets a second listener share the number on another loopback address.
  explicit OneClientListener(const char* ip = "127.0.0.1", std::uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~OneClientListener() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }
  // Blocks until a client is there, but a connection made earlier waits in the backlog, so a test
  // can open, write and then call this on one thread. Returns fewer than `count` bytes when the
  // peer closes or recv fails, and none when accept fails.
  std::string ReceiveFromOne(std::size_t count) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (client >= 0 && got < count) {
      const ssize_t n = ::recv(client, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (client >= 0) ::close(client);
    bytes.resize(got);
    return bytes;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(NameLookupTest, AnUnansweredLookupEndsWithTheOpeningsTimeoutAndIsCollectedLater) {
  RunOrSkip([] {
    LoopbackNameServer nameServer;
    SocketPort port(kUnansweredName, 9100, 1000);
    int opened = 0;
    const auto took = TimeOf([&] { opened = port.Open(); });
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(port.LastError(), ETIMEDOUT);
    EXPECT_GE(took, 900ms) << "gave up before the time-out: not for want of an answer";
    EXPECT_LT(took, kBoundWithMargin);
    EXPECT_GT(nameServer.QueriesSeen(), 0u) << "the lookup never asked the name server";

    // The lookup still runs in glibc; once the name server answers it ends
    // and its memory is freed.
    EXPECT_EQ(AbandonedLookupCount(), 1u);
    // One answer may not end the lookup, since the resolver can send a further query after it.
    // Answers therefore go out every 10 ms until the count falls to zero or 3 s have passed.
    const auto end = Clock::now() + 3s;
    while (AbandonedLookupCount() != 0 && Clock::now() < end) {
      nameServer.AnswerNoSuchName();
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(AbandonedLookupCount(), 0u);
  });
}

TEST(NameLookupTest, TheExportsAndTheCommandGiveUpWithinTheAddressTimeout) {
  RunOrSkip([] {
    LoopbackNameServer nameServer;
    const std::string address = "socket://" + kUnansweredName + "?timeout=1000";
    ZqLink* link = nullptr;
    int32_t opened = 0;
    auto took = TimeOf([&] { opened = ZqOpenLink(address.c_str(), &link); });
    EXPECT_EQ(opened, ZQ_STATUS_LINK_FAILED);
    EXPECT_EQ(link, nullptr);
    EXPECT_LT(took, kBoundWithMargin);
    took = TimeOf([&] { opened = ZqOpenDeviceAt(address.c_str()); });
    EXPECT_EQ(opened, ZQ_STATUS_LINK_FAILED);
    EXPECT_LT(took, kBoundWithMargin);
#ifdef PELCOR_COMMAND
    ProcessResult run;
    took = TimeOf([&] {
      run = RunProcess({PELCOR_COMMAND, "send", "--to", address, "1b 40"}, 60s, ErrorsToLog());
    });
    // The exit code means something only for a process that ended by itself, so a time-out and a
    // signal are ruled out first.
    ASSERT_FALSE(run.TimedOut());
    ASSERT_EQ(run.endingSignal, 0);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, 127) << "the command did not start";
    EXPECT_LT(took, kBoundWithMargin);
#endif
  });
}

TEST(NameLookupTest, ANameThatResolvesStillConnects) {
  RunOrSkip([] {
    LoopbackNameServer nameServer;
    OneClientListener printer;
    SocketPort port("localhost", printer.Port(), 1000);
    // The kernel completes the connection from the listen backlog, so this succeeds before
    // anything has called accept.
    ASSERT_EQ(port.Open(), 0);
    const std::uint8_t job[] = {0x1B, 0x40, 'o', 'k'};
    EXPECT_EQ(port.Write(job, sizeof job, 1000), 4);
    EXPECT_EQ(printer.ReceiveFromOne(4), "\x1b@ok");
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(nameServer.QueriesSeen(), 0u) << "localhost is in the hosts file";
  });
}

// The printer got a new address while the link was down: opening again
// looks the name up again.
TEST(NameLookupTest, OpeningAgainLooksTheNameUpAgain) {
  RunOrSkip([] {
    OneClientListener before("127.0.0.1");
    // Both listeners have the same port, so only the address behind the name decides which of them
    // gets the connection.
    OneClientListener after("127.0.0.2", before.Port());
    const auto pointNameAt = [](const std::string& ip) {
      // The stream closes when the lambda returns, so the new line is in the file before the next
      // Open reads it.
      std::ofstream hosts("/etc/hosts", std::ios::trunc);  // the namespace's own
      hosts << "127.0.0.1 localhost\n" << ip << " printer.test\n";
    };
    pointNameAt("127.0.0.1");
    SocketPort port("printer.test", before.Port(), 1000);
    const std::uint8_t job[] = {'1', '2'};
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Write(job, 1, 1000), 1);
    EXPECT_EQ(before.ReceiveFromOne(1), "1");
    EXPECT_EQ(port.Close(), 0);
    pointNameAt("127.0.0.2");
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(port.Write(job + 1, 1, 1000), 1);
    // If the second Open had kept the old address, this accept would find no client and block
    // until the child's limit killed it.
    EXPECT_EQ(after.ReceiveFromOne(1), "2");
    EXPECT_EQ(port.Close(), 0);
  });
}

TEST(NameLookupTest, ANameTheNameServerDoesNotKnowFailsAtOnce) {
  RunOrSkip([] {
    LoopbackNameServer nameServer;
    // Open blocks this thread until the lookup ends, so the answers have to come from another one.
    std::thread answering([&] { nameServer.AnswerNoSuchNameFor(2s); });
    // The time-out of 5 s is far above the 1 s allowed below, so a quick failure must come from
    // the answer and not from giving up. ENXIO instead of ETIMEDOUT tells the two apart as well.
    SocketPort port("unknown.example.invalid", 9100, 5000);
    int opened = 0;
    const auto took = TimeOf([&] { opened = port.Open(); });
    answering.join();
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(port.LastError(), ENXIO);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(AbandonedLookupCount(), 0u);
  });
}

}  // namespace
}  // namespace pelcor::test
