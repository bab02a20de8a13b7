// Raw TCP links against the fake network printer on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/byte_pattern.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/open_link.h"
#include "support/fake_network_printer.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SocketLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  static ZqLink* Open(const std::string& address) { return OpenLinkExpectingSuccess(address); }

  // Writes 64 KiB blocks until one fails or `limit` bytes went: the result
  // of the failing write, or the last count.
  static int32_t WriteUntilFailure(ZqLink* link, std::size_t limit) {
    const std::vector<uint8_t> block = Pattern(64 * 1024);
    int32_t result = 0;
    for (std::size_t sent = 0; sent < limit; sent += block.size()) {
      result = ZqWriteLink(link, block.data(), static_cast<int32_t>(block.size()));
      if (result < 0) break;
    }
    return result;
  }

  FakeNetworkPrinter printer_;
};

TEST_F(SocketLinkTest, AJobArrivesWholeAndInOrderByTheTimeCloseReturns) {
  ZqLink* link = Open(printer_.Address());
  const std::vector<uint8_t> job = Pattern(300000);
  EXPECT_EQ(ZqWriteLink(link, job.data(), 100), 100);
  EXPECT_EQ(ZqWriteLink(link, job.data() + 100, static_cast<int32_t>(job.size() - 100)),
            static_cast<int32_t>(job.size() - 100));
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  // No waiting here: closing returned only after the printer closed its side,
  // which it does after reading everything.
  EXPECT_EQ(printer_.ClosedByClientCount(), 1u);
  EXPECT_EQ(printer_.Received(0), job);
}

TEST_F(SocketLinkTest, TwoJobsInARowDoNotInterleave) {
  const std::vector<uint8_t> first = Pattern(200000, 0), second = Pattern(200000, 7);
  for (const auto* job : {&first, &second}) {
    ZqLink* link = Open(printer_.Address());
    EXPECT_EQ(ZqWriteLink(link, job->data(), static_cast<int32_t>(job->size())),
              static_cast<int32_t>(job->size()));
    ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  }
  ASSERT_EQ(printer_.ConnectionCount(), 2u);
  EXPECT_EQ(printer_.Received(0), first);
  EXPECT_EQ(printer_.Received(1), second);
}

TEST_F(SocketLinkTest, ANameWithSeveralAddressesIsTriedAddressByAddress) {
  // localhost names ::1 as well as 127.0.0.1 on most systems; the printer
  // listens on 127.0.0.1 only, so a refusal on ::1 must not end the opening.
  ZqLink* link = Open("socket://localhost:" + std::to_string(printer_.Port()));
  ASSERT_NE(link, nullptr);
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWriteLink(link, data, 2), 2);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(printer_.Received(0), Bytes({0x1B, 0x40}));
}

TEST_F(SocketLinkTest, ARefusedConnectionFailsTheOpeningAtOnce) {
  const auto start = Clock::now();
  ZqLink* link = nullptr;
  const std::string address = "socket://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  EXPECT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(ZqOpenDeviceAt(address.c_str()), ZQ_STATUS_LINK_FAILED);
  EXPECT_FALSE(ZqIsDeviceOpen());
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(SocketLinkTest, AConnectionThatNeverCompletesGivesUpAtTheTimeout) {
  UnansweredListener silent;
  if (!silent.Full()) GTEST_SKIP() << "the system kept accepting connections";
  const std::string address =
      "socket://127.0.0.1:" + std::to_string(silent.Port()) + "?timeout=300";
  ZqLink* link = nullptr;
  const auto start = Clock::now();
  EXPECT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_LINK_FAILED);
  const auto took = Clock::now() - start;
  EXPECT_EQ(link, nullptr);
  EXPECT_GE(took, 290ms) << "gave up before the time-out";
  EXPECT_LT(took, 3s) << "did not give up at the time-out";
}

TEST_F(SocketLinkTest, APrinterThatResetsMidJobFailsTheWriteAndTheLinkStillCloses) {
  printer_.ResetAfter(1000);
  ZqLink* link = Open(printer_.Address());
  EXPECT_LT(WriteUntilFailure(link, 256u << 20), 0);  // and no SIGPIPE ended the test
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The write that finds the printer gone fails; the call after it connects
// again (the printer still listens) and goes on.
TEST_F(SocketLinkTest, APrinterThatClosesEarlyFailsAWriteAndTheNextCallConnectsAgain) {
  printer_.CloseAfter(10);
  ZqLink* link = Open(printer_.Address());
  EXPECT_LT(WriteUntilFailure(link, 256u << 20), 0);
  ZqLinkCounters counters{};
  ASSERT_EQ(ZqGetLinkCounters(link, &counters), ZQ_STATUS_OK);
  EXPECT_FALSE(counters.up) << "the printer has gone";
  uint8_t buffer[4];
  EXPECT_EQ(ZqReadLink(link, buffer, 4, 100), 0) << "connected again; nothing came";
  EXPECT_EQ(printer_.ConnectionCount(), 2u);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST_F(SocketLinkTest, ASecondClientTurnedAwayFailsWhileTheFirstCarriesOn) {
  printer_.RefuseSecondClient(true);
  ZqLink* first = Open(printer_.Address());
  ASSERT_TRUE(printer_.WaitForConnections(1, 2s));
  ZqLink* second = nullptr;
  const int32_t opened = ZqOpenLink(printer_.Address().c_str(), &second);
  if (opened == ZQ_STATUS_OK) {
    // The kernel completed the connection before the printer reset it.
    EXPECT_LT(WriteUntilFailure(second, 256u << 20), 0);
    EXPECT_EQ(ZqCloseLink(second), ZQ_STATUS_OK);
  } else {
    EXPECT_EQ(opened, ZQ_STATUS_LINK_FAILED);
  }
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWriteLink(first, data, 2), 2);
  EXPECT_EQ(ZqCloseLink(first), ZQ_STATUS_OK);
  EXPECT_EQ(printer_.Received(0), Bytes({0x1B, 0x40}));
}

TEST_F(SocketLinkTest, ReadsReturnWhatCameOrNothingAtTheTimeout) {
  printer_.SetStatus(1, 0x16);
  ZqLink* link = Open(printer_.Address());
  uint8_t buffer[8] = {};
  const auto start = Clock::now();
  EXPECT_EQ(ZqReadLink(link, buffer, 8, 150), 0);
  EXPECT_GE(Clock::now() - start, 140ms);
  const uint8_t request[] = {0x10, 0x04, 0x01};
  ASSERT_EQ(ZqWriteLink(link, request, 3), 3);
  EXPECT_EQ(ZqReadLink(link, buffer, 8, 2000), 1);
  EXPECT_EQ(buffer[0], 0x16);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The process's link on a network printer: the command exports send what
// they send to the capture file, and the status export reads the answer.
TEST_F(SocketLinkTest, TheCommandExportsSendTheSameBytesOverTheNetwork) {
  TempWorkDir dir;
  const auto commands = [] {
    EXPECT_EQ(ZqInitprint(), 0);
    EXPECT_EQ(ZqEnableUnderline(true), 0);
    EXPECT_EQ(ZqPrintstr("Kitchen\r\n"), 0);
    EXPECT_EQ(ZqSetLeftmargin(513), 0);
    EXPECT_EQ(ZqCutpaper(), 0);
  };
  ASSERT_EQ(ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0), ZQ_STATUS_OK);
  commands();
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);

  ASSERT_EQ(ZqOpenDeviceAt(printer_.Address().c_str()), ZQ_STATUS_OK);
  commands();
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(printer_.Received(0), ReadFileBytes("cmd.dat"));

  printer_.SetStatus(2, 0x32);
  ASSERT_EQ(ZqOpenDeviceAt(printer_.Address().c_str()), ZQ_STATUS_OK);
  EXPECT_EQ(ZqGetstatus(2), 0x32);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
}

}  // namespace
}  // namespace pelcor::test
