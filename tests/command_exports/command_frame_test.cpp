// The command frame's failure paths and the status query, on a scripted
// port that can take part of a write, fail it, or vanish between writes.
#include <gtest/gtest.h>

#include <chrono>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

// Runs exported commands against a scripted port and compares the status each returns with the
// writes the port recorded. A test queues the port's write results or replies first and then makes
// the call, because the command consumes them while it runs. The process link is shared state, so
// SetUp and TearDown both reset it, and a test that installs no port starts without a link.
class CommandFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }
};

TEST_F(CommandFrameTest, AShortOrFailedWriteIsNotDone) {
  struct Case { const char* name; int32_t (*call)(); int writeResult; };
  const Case cases[] = {
      {"init, 1 of 2", [] { return ZqInitprint(); }, 1},
      {"init, failed", [] { return ZqInitprint(); }, -2},
      {"next page, 1 of 2", [] { return ZqNextPage(); }, 1},
      {"cut, 0 of 4", [] { return ZqCutpaper(); }, 0},
      {"feed, 2 of 3", [] { return ZqFeedpaper(10); }, 2},
      {"text, 3 of 4", [] { return ZqPrintstr("abcd"); }, 3},
      {"width, too many reported", [] { return ZqSetPrintwidth(5); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort& port = InstallScriptedPort();
    // A write counts as complete only when the reported number equals the frame's length, so 5 for
    // the 4-byte width command fails just as 3 of the 4 bytes of "abcd" does.
    port.QueueWriteResults({c.writeResult});
    EXPECT_EQ(c.call(), ZQ_STATUS_NOT_DONE);
    EXPECT_EQ(port.Writes().size(), 1u) << "a partly written command is not retried";
  }
}

TEST_F(CommandFrameTest, UnderlineStopsAfterAShortFirstWrite) {
  ScriptedPort& port = InstallScriptedPort();
  // Each underline frame is 3 bytes, so 2 leaves the first one short and the second must not be
  // sent.
  port.QueueWriteResults({2});
  EXPECT_EQ(ZqEnableUnderline(true), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(port.Writes().size(), 1u);
}

TEST_F(CommandFrameTest, UnderlineFailsWhenItsSecondWriteIsShort) {
  ScriptedPort& port = InstallScriptedPort();
  port.QueueWriteResults({3, -1});
  EXPECT_EQ(ZqEnableUnderline(false), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(port.Writes().size(), 2u);
}

TEST_F(CommandFrameTest, ALinkThatVanishesBetweenCheckAndWriteIsNotDoneRatherThanMissing) {
  ScriptedPort& port = InstallScriptedPort();
  // The link goes after write 0, the first of the two; the status must come from the broken
  // command, not from a fresh look for a link.
  port.CloseAfterWrite(0);
  EXPECT_EQ(ZqEnableUnderline(true), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(port.Writes().size(), 1u);
  EXPECT_EQ(ZqInitprint(), ZQ_STATUS_NO_LINK) << "the next command finds no link";
}

TEST_F(CommandFrameTest, StatusQueryWritesWaitsAndReadsOneByte) {
  ScriptedPort& port = InstallScriptedPort();
  port.QueueReply({0x12});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZqGetstatus(3), 0x12);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(port.Writes().size(), 1u);
  EXPECT_EQ(port.Writes()[0].bytes, Bytes({0x10, 0x04, 0x03}));
  EXPECT_EQ(port.ReadTimeouts(), std::vector<int>{ZQ_READ_TIMEOUT_MS});
  // The pause before the read is part of the protocol, not a speed goal.
  EXPECT_GE(elapsed, std::chrono::milliseconds(50));
}

TEST_F(CommandFrameTest, StatusQueryAnswers) {
  // expected is wider than a byte so that 0xFF comes back as 255 rather than -1; readResult is
  // what a read with no queued reply returns.
  struct Case { const char* name; std::vector<uint8_t> reply; int readResult; int writeResult; int32_t expected; };
  const Case cases[] = {
      {"a zero byte is a status of 0", {0x00}, 0, 3, 0},
      {"high byte stays unsigned", {0xFF}, 0, 3, 255},
      {"no answer", {}, -1, 3, ZQ_STATUS_NOT_DONE},
      {"empty read", {}, 0, 3, ZQ_STATUS_NOT_DONE},
      {"short request", {0x00}, 0, 2, ZQ_STATUS_NOT_DONE},
      {"failed request", {0x00}, 0, -2, ZQ_STATUS_NOT_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort& port = InstallScriptedPort();
    port.QueueWriteResults({c.writeResult});
    port.QueueReply(c.reply);
    port.SetSilentReadResult(c.readResult);
    EXPECT_EQ(ZqGetstatus(1), c.expected);
  }
}

TEST_F(CommandFrameTest, StatusQueryRangeComesBeforeTheLink) {
  EXPECT_EQ(ZqGetstatus(0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqGetstatus(-3), ZQ_STATUS_INVALID_ARGUMENT);
  // 4 is the top of the range, so with no port installed it gets past the range check and fails on
  // the link instead.
  EXPECT_EQ(ZqGetstatus(4), ZQ_STATUS_NO_LINK);
  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(ZqGetstatus(5), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_TRUE(port.Writes().empty());
}

}  // namespace
}  // namespace pelcor::test
