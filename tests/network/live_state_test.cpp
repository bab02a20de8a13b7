// Watching a printer's state (ZqWatchPrinterState and its neighbours)
// against a scripted printer over TCP and over a pseudo-terminal: every
// change reaches the callback and the queue in order, none missed or twice;
// a printer without automatic status is polled; other calls' bytes are left
// alone; a link that fails and comes back is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pelcor.h"
#include "support/status_printer.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Line = StatusPrinter::Line;

// What a change says, for comparing sequences.
std::string Describe(const ZqStateChange& c) {
  std::string text = c.source == ZQ_STATE_FROM_AUTOMATIC_STATUS ? "auto"
                     : c.source == ZQ_STATE_FROM_POLLING       ? "poll"
                                                               : "link";
  text += c.linkUp ? "" : " down";
  const ZqPrinterState& s = c.state;
  if (!s.online) text += " offline";
  if (s.drawerPinHigh) text += " drawer";
  if (s.coverOpen) text += " cover";
  if (s.paperEnd) text += " paperEnd";
  if (s.paperEndStop) text += " stopped";
  if (s.paperNearEnd) text += " nearEnd";
  if (s.error) text += " error";
  return text;
}

// Changes as the callback saw them.
struct Recorder {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<ZqStateChange> changes;
  std::function<void(ZqLink*)> alsoDo;  // run by the callback on the library's thread

  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, timeout, [&] { return changes.size() >= count; });
  }
  std::vector<std::string> Described() {
    std::lock_guard hold(mutex);
    std::vector<std::string> all;
    for (const ZqStateChange& c : changes) all.push_back(Describe(c));
    return all;
  }
};

void Record(ZqLink* link, const ZqStateChange* change, void* context) {
  auto* recorder = static_cast<Recorder*>(context);
  if (recorder->alsoDo) recorder->alsoDo(link);
  std::lock_guard hold(recorder->mutex);
  recorder->changes.push_back(*change);
  recorder->arrived.notify_all();
}

// Everything ZqWaitPrinterState has, taken until it has nothing for `quiet`.
std::vector<ZqStateChange> Drain(ZqLink* link, std::chrono::milliseconds quiet) {
  std::vector<ZqStateChange> taken;
  ZqStateChange change{};
  while (ZqWaitPrinterState(link, &change, static_cast<int32_t>(quiet.count())) == ZQ_STATUS_OK) {
    taken.push_back(change);
  }
  return taken;
}

std::vector<std::string> Describe(const std::vector<ZqStateChange>& changes) {
  std::vector<std::string> all;
  for (const ZqStateChange& c : changes) all.push_back(Describe(c));
  return all;
}

void ExpectNumberedFromOne(const std::vector<ZqStateChange>& changes) {
  for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].sequence, i + 1) << i;
}

ZqLink* Open(const StatusPrinter& printer) {
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(printer.Address().c_str(), &link), ZQ_STATUS_OK);
  return link;
}

// A script of state changes and what each makes the state read.
struct Step {
  std::function<void(StatusPrinter&)> apply;
  const char* reads;
};

std::vector<Step> Script() {
  return {
      {[](StatusPrinter& p) { p.SetCoverOpen(true); }, "offline cover"},
      {[](StatusPrinter& p) { p.SetCoverOpen(false); }, ""},
      {[](StatusPrinter& p) { p.SetNearEnd(true); }, "nearEnd"},
      {[](StatusPrinter& p) { p.SetPaperEnd(true); }, "offline paperEnd stopped nearEnd"},
      {[](StatusPrinter& p) { p.SetPaperEnd(false); }, "nearEnd"},
      {[](StatusPrinter& p) { p.SetNearEnd(false); }, ""},
      {[](StatusPrinter& p) { p.SetDrawerHigh(true); }, "drawer"},
      {[](StatusPrinter& p) { p.SetOffline(true); }, "offline drawer"},
  };
}

class WatchTest : public ::testing::TestWithParam<Line> {};

// The printer reports each change itself, one after another without a
// pause: the callback and the queue each see every one, once, in order.
TEST_P(WatchTest, EveryChangeArrivesInOrderNoneMissedOrTwice) {
  StatusPrinter printer(GetParam());
  ZqLink* link = Open(printer);
  Recorder recorder;
  ASSERT_EQ(ZqWatchPrinterState(link, 0, Record, &recorder), ZQ_STATUS_OK);
  ASSERT_TRUE(printer.AutomaticStatusOn()) << "GS a was sent";
  ASSERT_TRUE(recorder.WaitFor(1, 2s)) << "the first change, the state found";

  std::vector<std::string> expected = {"auto"};
  for (const Step& step : Script()) {
    step.apply(printer);
    expected.push_back(std::string("auto") + (*step.reads ? " " : "") + step.reads);
  }
  ASSERT_TRUE(recorder.WaitFor(expected.size(), 5s)) << ::testing::PrintToString(recorder.Described());
  std::this_thread::sleep_for(100ms);  // nothing more may come
  EXPECT_EQ(recorder.Described(), expected);
  const std::vector<ZqStateChange> queued = Drain(link, 200ms);
  EXPECT_EQ(Describe(queued), expected);
  ExpectNumberedFromOne(queued);
  {
    std::lock_guard hold(recorder.mutex);
    ExpectNumberedFromOne(recorder.changes);
  }

  EXPECT_EQ(ZqStopWatchingPrinterState(link), ZQ_STATUS_OK);
  EXPECT_TRUE(printer.WaitUntilAutomaticStatus(false, 2s)) << "GS a 0 after the watch";
  ZqStateChange change{};
  EXPECT_EQ(ZqWaitPrinterState(link, &change, 0), ZQ_STATUS_NO_LINK) << "not watched any more";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// Without blocks within 500 ms the library asks DLE EOT 1..4 itself; the
// watch starts again after a stop, its numbers going on.
TEST_P(WatchTest, APrinterWithoutAutomaticStatusIsPolled) {
  StatusPrinter printer(GetParam());
  printer.SetAutomaticStatus(false);
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 30, nullptr, nullptr), ZQ_STATUS_OK);
  std::vector<std::string> seen;
  std::uint64_t lastSequence = 0;
  const auto take = [&] {
    ZqStateChange change{};
    if (ZqWaitPrinterState(link, &change, 3000) != ZQ_STATUS_OK) return std::string("none");
    EXPECT_EQ(change.sequence, lastSequence + 1);
    lastSequence = change.sequence;
    return Describe(change);
  };
  EXPECT_EQ(take(), "poll");
  printer.SetCoverOpen(true);
  EXPECT_EQ(take(), "poll offline cover");
  printer.SetCoverOpen(false);
  EXPECT_EQ(take(), "poll");
  // GS a was tried, switched off again when no block came, then polled.
  const std::vector<std::uint8_t> sent = printer.Received(0);
  const std::vector<std::uint8_t> start = {0x1D, 0x61, 0x0F, 0x1D, 0x61, 0x00, 0x10, 0x04, 0x01};
  ASSERT_GE(sent.size(), start.size());
  EXPECT_EQ(std::vector<std::uint8_t>(sent.begin(), sent.begin() + 9), start);

  ASSERT_EQ(ZqStopWatchingPrinterState(link), ZQ_STATUS_OK);
  ASSERT_EQ(ZqWatchPrinterState(link, 30, nullptr, nullptr), ZQ_STATUS_OK);
  EXPECT_EQ(take(), "poll") << "a new watch starts with the state found";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// Bytes nobody asked for, and the answers of other calls, are not the
// watch's: they reach their callers whole while blocks come around them.
TEST_P(WatchTest, OtherBytesAndAnswersReachTheirCallersWhole) {
  StatusPrinter printer(GetParam());
  printer.SetIdentity("TM-T88V");
  ZqLink* link = Open(printer);
  Recorder recorder;
  ASSERT_EQ(ZqWatchPrinterState(link, 0, Record, &recorder), ZQ_STATUS_OK);
  ASSERT_TRUE(recorder.WaitFor(1, 2s));

  std::vector<std::uint8_t> unasked = {'A', 'B'};
  const std::vector<std::uint8_t> block = printer.Block();
  unasked.insert(unasked.end(), block.begin(), block.end());
  unasked.push_back('C');
  printer.Send(unasked);
  std::string raw;
  for (int i = 0; i < 10 && raw.size() < 3; ++i) {
    std::uint8_t buffer[16];
    const int32_t got = ZqReadLink(link, buffer, sizeof buffer, 500);
    ASSERT_GE(got, 0);
    raw.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
  EXPECT_EQ(raw, "ABC") << "the block between them went to the watch";

  printer.SetNearEnd(true);  // a block just before the answer
  char identity[81] = {};
  EXPECT_EQ(ZqQueryIdentity(link, 67, identity, sizeof identity), 7);
  EXPECT_STREQ(identity, "TM-T88V");
  ZqPrinterState state{};
  EXPECT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_OK);
  EXPECT_TRUE(state.paperNearEnd);
  EXPECT_TRUE(state.online);
  ASSERT_TRUE(recorder.WaitFor(2, 2s));
  EXPECT_EQ(recorder.Described().back(), "auto nearEnd");
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

std::string LineName(const ::testing::TestParamInfo<Line>& param) {
  return param.param == Line::kTcp ? "Tcp" : "Pty";
}

INSTANTIATE_TEST_SUITE_P(Lines, WatchTest, ::testing::Values(Line::kTcp, Line::kPty), LineName);

// The callback runs on the library's thread and may use the link, but not
// stop watching it or close it.
TEST(WatchCallbackTest, TheCallbackMayCallTheLinkButNotCloseIt) {
  StatusPrinter printer(Line::kTcp);
  ZqLink* link = Open(printer);
  Recorder recorder;
  std::vector<int32_t> results;
  recorder.alsoDo = [&](ZqLink* handle) {
    ZqPrinterState state{};
    results.push_back(ZqQueryPrinterState(handle, &state));
    results.push_back(ZqStopWatchingPrinterState(handle));
    results.push_back(ZqCloseLink(handle));
  };
  ASSERT_EQ(ZqWatchPrinterState(link, 0, Record, &recorder), ZQ_STATUS_OK);
  ASSERT_TRUE(recorder.WaitFor(1, 3s));
  EXPECT_EQ(results, (std::vector<int32_t>{ZQ_STATUS_OK, ZQ_STATUS_INVALID_ARGUMENT, ZQ_STATUS_INVALID_ARGUMENT}));
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK) << "closing stops the watch";
  const std::vector<std::uint8_t> sent = printer.Received(0);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent.end() - 3, sent.end()), (std::vector<std::uint8_t>{0x1D, 0x61, 0x00}))
      << "automatic status switched off before closing";
}

TEST(WatchArgumentsTest, IntervalsLinksAndWaitsAreChecked) {
  StatusPrinter printer(Line::kTcp);
  ZqStateChange change{};
  EXPECT_EQ(ZqWatchPrinterState(nullptr, 0, nullptr, nullptr), ZQ_STATUS_NO_LINK);
  ZqLink* link = Open(printer);
  EXPECT_EQ(ZqWatchPrinterState(link, 19, nullptr, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqWatchPrinterState(link, 60001, nullptr, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqWaitPrinterState(link, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqWaitPrinterState(link, &change, -1), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqWaitPrinterState(link, &change, 0), ZQ_STATUS_NO_LINK) << "not watched";
  EXPECT_EQ(ZqStopWatchingPrinterState(link), ZQ_STATUS_OK) << "nothing to stop";
  ASSERT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_OK);
  EXPECT_EQ(ZqWaitPrinterState(link, &change, 2000), ZQ_STATUS_OK);
  EXPECT_EQ(ZqWaitPrinterState(link, &change, 50), ZQ_STATUS_NOT_DONE) << "nothing changed";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqWaitPrinterState(link, &change, 0), ZQ_STATUS_NO_LINK);
}

TEST(WatchArgumentsTest, APrinterThatAnswersNothingCannotBeWatched) {
  StatusPrinter printer(Line::kTcp);
  printer.SetAutomaticStatus(false);
  printer.SetRealTimeReplies(false);
  ZqLink* link = Open(printer);
  EXPECT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_NOT_DONE);
  ZqStateChange change{};
  EXPECT_EQ(ZqWaitPrinterState(link, &change, 0), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

// The printer drops the connection: the watchers hear that the link went
// down, and that it came back (the watch connects again by itself and
// switches automatic status on again).
TEST(WatchLinkTest, ALinkThatFailsAndComesBackIsReported) {
  StatusPrinter printer(Line::kTcp);
  ZqLink* link = Open(printer);
  ASSERT_EQ(ZqWatchPrinterState(link, 0, nullptr, nullptr), ZQ_STATUS_OK);
  ZqStateChange change{};
  ASSERT_EQ(ZqWaitPrinterState(link, &change, 2000), ZQ_STATUS_OK);
  EXPECT_EQ(Describe(change), "auto");
  printer.Disconnect();
  ASSERT_EQ(ZqWaitPrinterState(link, &change, 3000), ZQ_STATUS_OK);
  EXPECT_EQ(Describe(change), "link down");
  ASSERT_EQ(ZqWaitPrinterState(link, &change, 5000), ZQ_STATUS_OK);
  EXPECT_EQ(Describe(change), "link");
  ASSERT_EQ(ZqWaitPrinterState(link, &change, 3000), ZQ_STATUS_OK);
  EXPECT_EQ(Describe(change), "auto") << "the printer's block on the new connection";
  EXPECT_EQ(change.sequence, 4u);
  EXPECT_EQ(printer.ConnectionCount(), 2u);
  EXPECT_TRUE(printer.AutomaticStatusOn());
  ZqLinkCounters counters{};
  ASSERT_EQ(ZqGetLinkCounters(link, &counters), ZQ_STATUS_OK);
  EXPECT_TRUE(counters.up);
  EXPECT_EQ(counters.reconnects, 1u);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

}  // namespace
}  // namespace pelcor::test
