/*
 * Checks how the answers to two printer requests become one text, first on a bare reply buffer and
 * then over the process's link. The table of link cases sets a simulated printer's replies, runs
 * QueryPrinterVersion and compares both the text and the bytes that went out. A SimulatedLink
 * opens the link when built and closes it when its scope ends, so it has to stand before the
 * query.
 */
#include "actions/version_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "action_bytes.h"
#include "support/capture_link.h"
#include "pelcor.h"
#include "simulated_link.h"

namespace zqravelo::actions {
namespace {

using namespace std::chrono_literals;
using test::Hex;

// The version is asked for first, in seven bytes, and the name second, in the three bytes from the
// second 0x1D on; the text shows them in the opposite order.
const std::vector<std::uint8_t> kBothRequests =
    Hex({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x06, 0x1D, 0x49, 0x43});

struct ReplyCase {
  std::vector<std::uint8_t> buffer;  // the 10-byte reply buffer
  std::int32_t readCount;
  std::string text;
};

// The buffer's ten bytes are a limit as well: a count of 25 still gives ten characters, and a
// count of -1 gives an empty text.
TEST(ReplyText, EndsAtTheFirstNulOrAtTheBytesReceived) {
  const ReplyCase cases[] = {
      {Hex({'V', '1', '.', '0', 0, 0, 0, 0, 0, 0}), 5, "V1.0"},
      {Hex({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}), 10, "ABCDEFGHIJ"},
      {Hex({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}), 4, "ABCD"},
      {Hex({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}), 25, "ABCDEFGHIJ"},
      {Hex({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}), -1, ""},
      {Hex({0, 'x', 0, 0, 0, 0, 0, 0, 0, 0}), 2, ""},
      {Hex({0x5F, 0xB4, 0xF2, 0, 0, 0, 0, 0, 0, 0}), 4, "\x5F\xB4\xF2"},
  };
  for (const ReplyCase& c : cases) {
    ASSERT_EQ(c.buffer.size(), 10u);
    EXPECT_EQ(ReplyText(c.buffer.data(), c.readCount), c.text) << c.readCount;
  }
}

struct VersionCase {
  const char* name;
  std::vector<std::uint8_t> versionReply;
  std::vector<std::uint8_t> nameReply;
  std::optional<std::string> text;
};

TEST(VersionQuery, ShowsTheNameThenTheVersionAsThePrinterAnswers) {
  const VersionCase cases[] = {
      {"both answered", Hex({0x56, 0x31, 0x2E, 0x30, 0x00}), Hex({0x5F, 0x41, 0x42, 0x43, 0x00}),
       "_ABC\nV1.0"},
      {"ten bytes without NUL", Hex({'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}),
       Hex({0x5F, 'Z', 'Q', 0x00}), "_ZQ\n1234567890"},
      {"only the first request answered", Hex({0x56, 0x31, 0x2E, 0x30, 0x00}), {}, std::nullopt},
      {"only the name answered", {}, Hex({0x5F, 0x41, 0x00}), std::nullopt},
      {"nothing answered", {}, {}, std::nullopt},
  };
  for (const VersionCase& c : cases) {
    // A new link for each row, so Received() holds the bytes of this row's query and not those of
    // earlier rows.
    test::SimulatedLink link;
    ASSERT_TRUE(link.Opened()) << c.name;
    link.Printer().SetIdentityReplies(c.versionReply, c.nameReply);
    EXPECT_EQ(QueryPrinterVersion(), c.text) << c.name;
    // Both requests go out whatever the answers.
    ASSERT_TRUE(link.Printer().WaitForReceived(kBothRequests.size(), 2s)) << c.name;
    EXPECT_EQ(link.Printer().Received(), kBothRequests) << c.name;
  }
}

TEST(VersionQuery, AStatusReplyThatCameLateIsNotTakenForTheVersion) {
  test::SimulatedLink link;
  ASSERT_TRUE(link.Opened());
  link.Printer().SetIdentityReplies(Hex({0x56, 0x31, 0x2E, 0x30, 0x00}),
                                    Hex({0x5F, 0x41, 0x42, 0x43, 0x00}));
  link.Printer().SetStatus(1, 0x12);
  link.Printer().SetReplyDelay(600ms);  // busy: answers after the status read gave up
  ASSERT_EQ(ZqGetstatus(1), ZQ_STATUS_NOT_DONE);
  link.Printer().SetReplyDelay(0ms);
  // The late status byte must have left the printer before the query starts; otherwise it could
  // arrive while the query is already waiting for its version reply.
  ASSERT_TRUE(link.Printer().WaitForRepliesSent(2s));
  std::this_thread::sleep_for(100ms);  // the library's receive worker takes it in
  EXPECT_EQ(QueryPrinterVersion(), std::optional<std::string>("_ABC\nV1.0"));
}

TEST(VersionQuery, CaptureLinkRecordsBothRequests) {
  pelcor::test::ProcessLinkCapture link;
  ASSERT_TRUE(link.Opened());
  // The capture port answers every read with zeros: two empty replies.
  EXPECT_EQ(QueryPrinterVersion(), std::optional<std::string>("\n"));
  EXPECT_EQ(link.Captured(), kBothRequests);
}

// No text at all is nullopt, which differs from the lone line break that two empty replies give.
TEST(VersionQuery, WithoutALinkThereIsNoText) {
  pelcor::test::TempWorkDir folder;
  EXPECT_EQ(QueryPrinterVersion(), std::nullopt);
}

}  // namespace
}  // namespace zqravelo::actions
