// The printer simulator, driven from the slave side of its pty without the
// library: it records what it gets and answers the requests a printer answers,
// also when a request arrives in pieces.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/byte_pattern.h"
#include "support/printer_simulator.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Plays the host: it opens the simulator's device path with a descriptor of its own and writes and
// reads raw bytes there, while the simulator records and answers on the other end. Each test gets
// a fresh simulator, built before SetUp asks for its path, so statuses, banks and recorded bytes
// never carry over.
class PrinterSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = ::open(sim_.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(host_, 0);
  }
  void TearDown() override { ::close(host_); }

  // A short write counts as a failure. ASSERT leaves only this helper, so the calling test runs on
  // after one.
  void HostWrite(const Bytes& bytes) {
    ASSERT_EQ(::write(host_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the host side can read until the line stays quiet for `quiet`.
  Bytes HostReadUntilQuiet(std::chrono::milliseconds quiet = 150ms) {
    Bytes got;
    pollfd fd{host_, POLLIN, 0};
    // The timeout starts anew for each chunk, so it limits the gap between bytes, not the whole
    // read. An expected empty reply therefore costs the full wait.
    while (::poll(&fd, 1, static_cast<int>(quiet.count())) > 0 && (fd.revents & POLLIN)) {
      std::uint8_t chunk[256];
      const ssize_t n = ::read(host_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.insert(got.end(), chunk, chunk + n);
    }
    return got;
  }

  PrinterSimulator sim_;
  int host_ = -1;
};

TEST_F(PrinterSimulatorTest, RecordsEveryByteInOrder) {
  Bytes sent;
  // Since 7 is odd, all 256 byte values occur before the pattern repeats (i = 37 gives 259, stored
  // as 3), so control bytes altered or swallowed on the way would show.
  for (int i = 0; i < 5000; ++i) sent.push_back(static_cast<std::uint8_t>(i * 7));
  HostWrite(sent);
  ASSERT_TRUE(sim_.WaitForReceived(sent.size(), 2s));
  EXPECT_EQ(sim_.Received(), sent);
  sim_.ClearReceived();
  EXPECT_TRUE(sim_.Received().empty());
  EXPECT_FALSE(sim_.WaitForReceived(1, 50ms));
}

TEST_F(PrinterSimulatorTest, AnswersRequestsByDefaultAndAsConfigured) {
  sim_.SetStatus(2, 0x12);
  sim_.SetStatus(3, std::nullopt);
  sim_.SetIdentityReplies({'V', '1', 0x00}, {'_', 'Z', 'Q', 0x00});
  struct Case {
    Bytes request;
    Bytes reply;
  };
  // Status 1 and bank 0 are left unset above, so their rows check the default reply 0x00; status 3
  // was set to give no reply.
  const Case cases[] = {
      {{0x10, 0x04, 0x01}, {0x00}},
      {{0x10, 0x04, 0x02}, {0x12}},
      {{0x10, 0x04, 0x03}, {}},
      {{0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00}, {0x00}},
      {{0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x06}, {'V', '1', 0x00}},
      {{0x1D, 0x49, 0x43}, {'_', 'Z', 'Q', 0x00}},
      {{0x1D, 0x28, 0x42, 0x02, 0x00, 0x07, 0x00}, {}},  // no such operation
      {{0x1B, 0x40, 0x04, 0x01}, {}},                    // no request inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.request));
    HostWrite(c.request);
    EXPECT_EQ(HostReadUntilQuiet(), c.reply);
  }
}

TEST_F(PrinterSimulatorTest, RequestSplitOverSeveralWritesIsAnsweredOnce) {
  sim_.SetStatus(4, 0x7E);
  // The first request asks for status 4 and yields 0x7E. The second stores 0x5A in bank 1 without
  // a reply, and the third reads that bank back. The letters belong to no request and must not
  // disturb the matching.
  const Bytes stream = {'a', 0x10, 0x04, 0x04, 'b', 0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0x5A,
                        0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00};
  for (std::size_t i = 0; i < stream.size(); ++i) {
    HostWrite({stream[i]});
    // Each byte reaches the simulator in a read of its own.
    ASSERT_TRUE(sim_.WaitForReceived(i + 1, 1s));
  }
  EXPECT_EQ(HostReadUntilQuiet(), (Bytes{0x7E, 0x5A}));
  EXPECT_EQ(sim_.Received(), stream);
  EXPECT_EQ(sim_.Bank(1), 0x5A);
  EXPECT_EQ(sim_.Bank(0), 0x00);
}

TEST_F(PrinterSimulatorTest, UnansweredBankStillTakesWrites) {
  sim_.SetBank(0, std::nullopt);
  EXPECT_EQ(sim_.Bank(0), std::nullopt);
  // Two requests in one write: store 0x33 in bank 0, then read it. The read stays unanswered, yet
  // the store takes effect.
  HostWrite({0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x33, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00});
  EXPECT_EQ(HostReadUntilQuiet(), Bytes{});
  EXPECT_EQ(sim_.Bank(0), 0x33);
  sim_.SetBank(0, 0x44);
  HostWrite({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00});
  EXPECT_EQ(HostReadUntilQuiet(), Bytes{0x44});
}

TEST_F(PrinterSimulatorTest, SilentPrinterRecordsButDoesNotAnswer) {
  sim_.SetSilent(true);
  const Bytes request = {0x10, 0x04, 0x01};
  HostWrite(request);
  EXPECT_EQ(HostReadUntilQuiet(), Bytes{});
  EXPECT_EQ(sim_.Received(), request);
  sim_.SetSilent(false);
  // A single 0x00 comes back, so the request made during the silence is not answered late.
  HostWrite(request);
  EXPECT_EQ(HostReadUntilQuiet(), Bytes{0x00});
}

TEST_F(PrinterSimulatorTest, SendsUnsolicitedBytesLargerThanThePtyBuffer) {
  const Bytes big = Pattern(200 * 1024);
  // Nothing reads the host side until all three sends have returned, so Send must not wait for the
  // bytes to be drained.
  sim_.Send(big);
  sim_.SendXoff();
  sim_.SendXon();
  Bytes expected = big;
  expected.push_back(0x13);
  expected.push_back(0x11);
  EXPECT_EQ(HostReadUntilQuiet(500ms), expected);
}

TEST_F(PrinterSimulatorTest, NotReadingBacksUpTheHostsOutput) {
  sim_.SetReading(false);
  // Without O_NONBLOCK, the write that finds the line full would block forever, as nobody is
  // reading.
  ASSERT_EQ(::fcntl(host_, F_SETFL, ::fcntl(host_, F_GETFL) | O_NONBLOCK), 0);
  const Bytes block(4096, 0x55);
  std::size_t accepted = 0;
  for (int i = 0; i < 1000; ++i) {
    const ssize_t n = ::write(host_, block.data(), block.size());
    if (n <= 0) break;
    // Writes may be partial, so the bytes really taken are summed; the last check needs that exact
    // count to show that none were lost.
    accepted += static_cast<std::size_t>(n);
  }
  EXPECT_LT(accepted, 1000u * block.size());  // the line filled up
  EXPECT_EQ(sim_.ReceivedCount(), 0u);
  sim_.SetReading(true);
  EXPECT_TRUE(sim_.WaitForReceived(accepted, 5s));
}

TEST_F(PrinterSimulatorTest, HangUpIsSeenByTheHost) {
  sim_.HangUp();
  pollfd fd{host_, POLLIN, 0};
  ASSERT_EQ(::poll(&fd, 1, 1000), 1);
  // poll reports POLLHUP without being asked for it. The read after it may give end of file or an
  // error, and both pass.
  EXPECT_NE(fd.revents & POLLHUP, 0);
  std::uint8_t byte = 0;
  EXPECT_LE(::read(host_, &byte, 1), 0);
  sim_.Send({1, 2, 3});  // ignored after the hang-up, no crash
  sim_.HangUp();         // a second hang-up does nothing
}

}  // namespace
}  // namespace pelcor::test
