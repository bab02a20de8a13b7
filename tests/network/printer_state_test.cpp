// The printer's state from its four status bytes, read from the network
// fake and from the serial printer simulator.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "pelcor.h"
#include "support/core/scripted_port.h"
#include "support/fake_network_printer.h"
#include "support/printer_simulator.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

// The flags that are set, by name, in the order of the struct.
std::string FlagsSet(const ZqPrinterState& s) {
  // Names are joined by single spaces with none in front, and the order of the calls below is the
  // order the expected strings must use. No flag set gives an empty string.
  std::string names;
  const auto add = [&](bool on, const char* name) {
    if (on) names += std::string(names.empty() ? "" : " ") + name;
  };
  add(s.online, "online");
  add(s.drawerPinHigh, "drawer");
  add(s.coverOpen, "cover");
  add(s.feedButtonPressed, "feed");
  add(s.paperEndStop, "paperEndStop");
  add(s.error, "error");
  add(s.cutterError, "cutter");
  add(s.unrecoverableError, "unrecoverable");
  add(s.autoRecoverableError, "autoRecoverable");
  add(s.paperNearEnd, "nearEnd");
  add(s.paperEnd, "paperEnd");
  return names;
}

// raw[0] to raw[3] are the answers to DLE EOT 1 to 4. The same value means different things by
// position: 0x16, which is 0x12 with bit 2 added, reads as drawer in the first byte, cover in the
// second and nearEnd in the fourth.
struct StateCase {
  std::array<uint8_t, 4> raw;
  const char* flags;
};

// 0x12 is the idle value of every byte: only the fixed bits 1 and 4 set.
const StateCase kCases[] = {
    {{0x12, 0x12, 0x12, 0x12}, "online"},
    {{0x1A, 0x12, 0x12, 0x12}, ""},
    {{0x16, 0x12, 0x12, 0x12}, "online drawer"},
    {{0x12, 0x16, 0x12, 0x12}, "online cover"},
    {{0x12, 0x1A, 0x12, 0x12}, "online feed"},
    {{0x12, 0x32, 0x12, 0x12}, "online paperEndStop"},
    {{0x12, 0x52, 0x12, 0x12}, "online error"},
    {{0x12, 0x12, 0x1A, 0x12}, "online cutter"},
    {{0x12, 0x12, 0x32, 0x12}, "online unrecoverable"},
    {{0x12, 0x12, 0x52, 0x12}, "online autoRecoverable"},
    {{0x12, 0x12, 0x12, 0x1E}, "online nearEnd"},
    {{0x12, 0x12, 0x12, 0x16}, "online nearEnd"},
    {{0x12, 0x12, 0x12, 0x72}, "online paperEnd"},
    {{0x12, 0x12, 0x12, 0x32}, "online paperEnd"},
    {{0x1E, 0x7E, 0x7A, 0x7E}, "drawer cover feed paperEndStop error cutter unrecoverable "
                               "autoRecoverable nearEnd paperEnd"},
};

// A failed ASSERT leaves only this function, so the caller's loop goes on with its next case. The
// raw bytes are compared too, which catches answers stored in the wrong place even where the flags
// happen to agree.
void ExpectState(ZqLink* link, const StateCase& c) {
  ZqPrinterState state{};
  ASSERT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_OK);
  EXPECT_EQ(FlagsSet(state), c.flags);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(state.raw[i], c.raw[static_cast<std::size_t>(i)]) << i;
}

TEST(PrinterStateTest, EveryFlagFromKnownBytesOverTheNetwork) {
  FakeNetworkPrinter printer;
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  for (const StateCase& c : kCases) {
    SCOPED_TRACE(c.flags);
    for (int n = 1; n <= 4; ++n) printer.SetStatus(n, c.raw[static_cast<std::size_t>(n - 1)]);
    ExpectState(link, c);
  }
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  const std::vector<uint8_t> requests = printer.Received(0);
  // Guards the iterators below. The first twelve bytes are the four requests of the first case,
  // three bytes each, which also shows that opening the link sent nothing ahead of them.
  ASSERT_GE(requests.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(requests.begin(), requests.begin() + 12),
            std::vector<uint8_t>({0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04}));
}

TEST(PrinterStateTest, EveryFlagFromKnownBytesOnASerialLine) {
  // The process's link is shared by the tests in this program, so one left open earlier is cleared
  // before this test opens its own.
  ResetProcessLink();
  PrinterSimulator sim;
  ASSERT_EQ(ZqOpenDeviceAt(("serial:" + sim.DevicePath()).c_str()), ZQ_STATUS_OK);
  // Three rows stand for the table here: all idle, paperEndStop alone, and every flag but online.
  // They are picked by index, so a row put in before them in kCases changes what is tested.
  for (const StateCase& c : {kCases[0], kCases[5], kCases[14]}) {
    SCOPED_TRACE(c.flags);
    for (int n = 1; n <= 4; ++n) sim.SetStatus(n, c.raw[static_cast<std::size_t>(n - 1)]);
    ExpectState(nullptr, c);  // the process's link
  }
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
}

TEST(PrinterStateTest, AStaleAnswerDoesNotShiftTheBytes) {
  FakeNetworkPrinter printer;
  // Only the second byte differs, 0x12 + 4 = 0x16, so a shift by one place shows. With the stale
  // 0x12 taken as the first answer, the bytes would read 12 12 16 12 and the cover flag would be
  // missing.
  for (int n = 1; n <= 4; ++n) printer.SetStatus(n, static_cast<uint8_t>(0x12 + (n == 2 ? 4 : 0)));
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  const uint8_t request[] = {0x10, 0x04, 0x01};
  ASSERT_EQ(ZqWriteLink(link, request, 3), 3);  // its answer is never read
  ASSERT_TRUE(printer.WaitForReceived(3, 2s));
  // WaitForReceived shows only that the request got there. The pause gives its answer time to come
  // back, so that it is already waiting when the query starts.
  std::this_thread::sleep_for(50ms);
  ExpectState(link, {{0x12, 0x16, 0x12, 0x12}, "online cover"});
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST(PrinterStateTest, SilenceGivesNotDoneAndNoFlag) {
  FakeNetworkPrinter printer;
  printer.SetStatus(1, 0x12);
  printer.SetStatus(2, 0x16);  // 3 and 4 are never answered
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  ZqPrinterState state{};
  // Filled with values the query must wipe: after a failure neither these nor the cover flag from
  // the answered second byte may remain.
  state.coverOpen = true;
  state.raw[0] = 0x99;
  EXPECT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(FlagsSet(state), "");
  EXPECT_EQ(state.raw[0], 0);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);

  PrinterSimulator sim;
  sim.SetSilent(true);
  ASSERT_EQ(ZqOpenLink(("serial:" + sim.DevicePath()).c_str(), &link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(FlagsSet(state), "");
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// `reasons` is a set of bits, and `ready` is false when any bit besides the near-end warning is
// set. In the last row 1A gives offline, 52 gives error and 1E gives near end; nothing there
// explains the first two, so all three are reported.
struct ReadinessCase {
  std::array<uint8_t, 4> raw;
  bool ready;
  int32_t reasons;
};

constexpr int32_t kPaperOut = ZQ_NOT_READY_PAPER_OUT, kCover = ZQ_NOT_READY_COVER_OPEN;
constexpr int32_t kOffline = ZQ_NOT_READY_OFFLINE, kError = ZQ_NOT_READY_ERROR, kNearEnd = ZQ_WARN_PAPER_NEAR_END;

// As printers answer: without paper or with the cover open they are also
// offline (1A) and in error (bit 6 of the second byte); those two are then
// not reasons of their own.
const ReadinessCase kReadiness[] = {
    {{0x12, 0x12, 0x12, 0x12}, true, 0},
    {{0x00, 0x00, 0x00, 0x00}, true, 0},                   // a capture file
    {{0x16, 0x1A, 0x12, 0x12}, true, 0},                   // drawer pin, feed button
    {{0x12, 0x12, 0x12, 0x1E}, true, kNearEnd},            // a warning only
    {{0x12, 0x12, 0x12, 0x16}, true, kNearEnd},            // one near-end sensor
    {{0x1A, 0x12, 0x12, 0x12}, false, kOffline},
    {{0x12, 0x16, 0x12, 0x12}, false, kCover},
    {{0x1A, 0x56, 0x12, 0x12}, false, kCover},
    {{0x12, 0x32, 0x12, 0x12}, false, kPaperOut},          // stopped for want of paper
    {{0x12, 0x12, 0x12, 0x32}, false, kPaperOut},          // one paper-end sensor
    {{0x1A, 0x72, 0x12, 0x7E}, false, kPaperOut},          // near end as well: out wins
    {{0x1A, 0x76, 0x1A, 0x72}, false, kPaperOut | kCover}, // and a cutter error, explained
    {{0x12, 0x52, 0x12, 0x12}, false, kError},
    {{0x12, 0x12, 0x1A, 0x12}, false, kError},             // cutter
    {{0x12, 0x12, 0x32, 0x12}, false, kError},             // unrecoverable
    {{0x12, 0x12, 0x52, 0x12}, false, kError},             // auto-recoverable (head too hot)
    {{0x1A, 0x52, 0x1A, 0x1E}, false, kOffline | kError | kNearEnd},
};

TEST(PrinterStateTest, ReadinessAndItsReasonsFromKnownBytes) {
  FakeNetworkPrinter printer;
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  for (const ReadinessCase& c : kReadiness) {
    // Several rows share the same reasons, so the trace names a row by its bytes. The int casts
    // are needed because a uint8_t would be printed as a character.
    SCOPED_TRACE(::testing::Message() << std::hex << int{c.raw[0]} << " " << int{c.raw[1]} << " "
                                      << int{c.raw[2]} << " " << int{c.raw[3]});
    for (int n = 1; n <= 4; ++n) printer.SetStatus(n, c.raw[static_cast<std::size_t>(n - 1)]);
    ZqPrinterState state{};
    ASSERT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_OK);
    EXPECT_EQ(ZqPrinterStateReasons(&state), c.reasons);
    EXPECT_EQ(ZqPrinterStateReady(&state), c.ready ? 1 : 0);
  }
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST(PrinterStateTest, ReadinessOfAStateMadeUpOrMissing) {
  // The reasons follow the flags, not the raw bytes: raw is all zero here and the state counts as
  // offline, while four zero bytes really answered by a printer set online and count as ready in
  // kReadiness.
  ZqPrinterState unreachable{};  // what a failed query leaves: online false
  EXPECT_EQ(ZqPrinterStateReasons(&unreachable), ZQ_NOT_READY_OFFLINE);
  EXPECT_EQ(ZqPrinterStateReady(&unreachable), 0);
  EXPECT_EQ(ZqPrinterStateReasons(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrinterStateReady(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
}

TEST(PrinterStateTest, ArgumentAndLinkAreChecked) {
  // A null link stands for the process's link, so that one must be closed for the second call to
  // find no link. In the first call both arguments are null, and the missing state is what gets
  // reported.
  ResetProcessLink();
  ZqPrinterState state{};
  EXPECT_EQ(ZqQueryPrinterState(nullptr, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqQueryPrinterState(nullptr, &state), ZQ_STATUS_NO_LINK);
}

}  // namespace
}  // namespace pelcor::test
