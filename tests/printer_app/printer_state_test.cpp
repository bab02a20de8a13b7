// What the printer's real-time status means to the queue, and the wait of
// a job while the printer cannot print.
#include <gtest/gtest.h>

#include <deque>

#include "printer_state_map.h"

namespace pelcor::app {
namespace {

// Value-initialised, so each flag but online starts false and a case differs from a ready printer
// only by what it sets.
ZqPrinterState Online() {
  ZqPrinterState state{};
  state.online = true;
  return state;
}

struct StateCase {
  const char* name;
  ZqPrinterState state;
  pappl_preason_t reasons;
  int paperLevel;
};

TEST(PrinterStateMap, ReasonsAndPaperLevelFollowTheStatusBits) {
  // Each call changes a fresh Online() copy, so no case inherits another's flags.
  auto with = [](auto change) {
    ZqPrinterState state = Online();
    change(state);
    return state;
  };
  // Paper end outranks near end: with both set the result is MEDIA_EMPTY and level 0, not
  // MEDIA_LOW and 10. OTHER stands for being offline only when no flag explains it, so an open
  // cover that takes the printer offline gives COVER_OPEN alone. Independent causes are joined
  // with a bitwise or.
  const StateCase cases[] = {
      {"ready", Online(), PAPPL_PREASON_NONE, 100},
      {"near end", with([](auto& s) { s.paperNearEnd = true; }), PAPPL_PREASON_MEDIA_LOW, 10},
      {"paper end", with([](auto& s) { s.paperEnd = true; s.paperNearEnd = true; s.online = false; }),
       PAPPL_PREASON_MEDIA_EMPTY, 0},
      {"stopped for paper", with([](auto& s) { s.paperEndStop = true; s.error = true; }), PAPPL_PREASON_MEDIA_EMPTY, 0},
      {"cover open", with([](auto& s) { s.coverOpen = true; s.online = false; }), PAPPL_PREASON_COVER_OPEN, 100},
      {"cover open without paper",
       with([](auto& s) { s.coverOpen = true; s.paperEnd = true; }),
       PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY, 0},
      {"cutter error", with([](auto& s) { s.cutterError = true; }), PAPPL_PREASON_OTHER, 100},
      {"offline for no said reason", with([](auto& s) { s.online = false; }), PAPPL_PREASON_OTHER, 100},
  };
  for (const StateCase& c : cases) {
    EXPECT_EQ(ReasonsFromState(c.state), c.reasons) << c.name;
    EXPECT_EQ(PaperLevel(c.state), c.paperLevel) << c.name;
  }
}

TEST(PrinterStateMap, PaperOutCoverOpenAndNoAnswerHoldJobsBack) {
  EXPECT_TRUE(BlocksPrinting(PAPPL_PREASON_MEDIA_EMPTY));
  // Reasons are bit flags: one blocking bit is enough, whatever harmless bits come with it.
  EXPECT_TRUE(BlocksPrinting(PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_LOW));
  // A printer that can answer and did not: switched off or its connection
  // dropped.
  EXPECT_TRUE(BlocksPrinting(PAPPL_PREASON_OFFLINE));
  EXPECT_TRUE(BlocksPrinting(PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER));
  EXPECT_FALSE(BlocksPrinting(PAPPL_PREASON_MEDIA_LOW));
  // A cutter error maps to OTHER in the table above, so by itself it does not hold a job back.
  EXPECT_FALSE(BlocksPrinting(PAPPL_PREASON_OTHER));
  EXPECT_FALSE(BlocksPrinting(PAPPL_PREASON_NONE));
}

// A scripted printer: each poll returns the next reasons (the last repeats).
struct ScriptedWait {
  // The script needs at least one step, because poll reads front() without checking.
  explicit ScriptedWait(std::deque<pappl_preason_t> steps) : script(std::move(steps)) {}
  std::deque<pappl_preason_t> script;
  std::vector<pappl_preason_t> reported;
  int polls = 0;
  int pauses = 0;
  // Negative means stop never asks for an end; 0 would ask before the first pause.
  int stopAfterPauses = -1;

  // The callbacks capture this, so the ScriptedWait must outlive the BlockedWait and stay where it
  // is.
  BlockedWait Wait() {
    BlockedWait wait;
    wait.poll = [this] {
      ++polls;
      const pappl_preason_t next = script.front();
      // The last step is kept, so extra polls never reach an empty deque.
      if (script.size() > 1) script.pop_front();
      return next;
    };
    wait.report = [this](pappl_preason_t reasons) { reported.push_back(reasons); };
    // Only counts, so a wait of many rounds takes no real time.
    wait.pause = [this] { ++pauses; };
    wait.stop = [this] { return stopAfterPauses >= 0 && pauses >= stopAfterPauses; };
    return wait;
  }
};

TEST(WaitUntilPrintable, GoesOnAtOnceWhenThePrinterIsReady) {
  ScriptedWait scripted({PAPPL_PREASON_MEDIA_LOW});
  EXPECT_TRUE(WaitUntilPrintable(scripted.Wait()));
  EXPECT_EQ(scripted.pauses, 0);
  // The first poll's reasons are reported even when they do not block.
  EXPECT_EQ(scripted.reported, (std::vector<pappl_preason_t>{PAPPL_PREASON_MEDIA_LOW}));
}

TEST(WaitUntilPrintable, WaitsWhilePaperIsOutAndReportsEachChange) {
  // Five polls have four pauses between them, and a reason equal to the previous one is not
  // reported again: five steps give three reports.
  ScriptedWait scripted({PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_COVER_OPEN,
                         PAPPL_PREASON_COVER_OPEN, PAPPL_PREASON_NONE});
  EXPECT_TRUE(WaitUntilPrintable(scripted.Wait()));
  EXPECT_EQ(scripted.polls, 5);
  EXPECT_EQ(scripted.pauses, 4);
  EXPECT_EQ(scripted.reported, (std::vector<pappl_preason_t>{PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_COVER_OPEN,
                                                             PAPPL_PREASON_NONE}));
}

TEST(WaitUntilPrintable, WaitsWhileThePrinterDoesNotAnswerUntilItIsBack) {
  // A change is judged against the previous poll, not against all reasons seen, so MEDIA_EMPTY is
  // reported again after OFFLINE.
  ScriptedWait scripted({PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_OFFLINE,
                         PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_NONE});
  EXPECT_TRUE(WaitUntilPrintable(scripted.Wait()));
  EXPECT_EQ(scripted.polls, 5);
  EXPECT_EQ(scripted.reported, (std::vector<pappl_preason_t>{PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_OFFLINE,
                                                             PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_NONE}));
}

TEST(WaitUntilPrintable, StopsWhenTheJobIsCancelledWhileWaiting) {
  // This single blocking step repeats for ever, so only stop can end the wait.
  ScriptedWait scripted({PAPPL_PREASON_MEDIA_EMPTY});
  scripted.stopAfterPauses = 3;
  EXPECT_FALSE(WaitUntilPrintable(scripted.Wait()));
  EXPECT_EQ(scripted.pauses, 3);
}

}  // namespace
}  // namespace pelcor::app
