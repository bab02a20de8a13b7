// The emulator as a printer with a live state: automatic status blocks,
// GS r answered once the paper before it is out, printing that stops and
// goes on, and power cycles over TCP and a pseudo-terminal. The other end of
// the line is a plain socket or terminal, as a program sees it.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "raster/picture_loader.h"
#include "render_helpers.h"
#include "served_emulator.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/emulator.h"

namespace vprinter {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Bytes;
using test::Peer;
using test::ServedEmulator;
using Clock = std::chrono::steady_clock;

// How long a test watches for something that must not come.
constexpr auto kQuiet = 300ms;

// The kinds byte is a bit mask. The cases below show 0x01 asking for the drawer, 0x02 for going
// offline (an open cover counts) and 0x08 for the paper. 0x0F asks for these together, and 0
// switches the blocks off.
Bytes AutomaticStatus(std::uint8_t kinds) { return {0x1D, 0x61, kinds}; }
Bytes PaperStatusRequest() { return {0x1D, 0x72, 0x01}; }
// Unlike GS r, this is answered on reception, even while printing is held. The tests therefore put
// it last in a send to learn that the bytes before it have been received.
Bytes RealTimeStatus(std::uint8_t n) { return {0x10, 0x04, n}; }
const Bytes kCut = {0x1D, 0x56, 0x00};

// Blank paper: ESC J feeds of 25 mm (200 dots at 8 dots a mm).
Bytes FeedMm(int mm) {
  Bytes feed;
  // A feed's length is one byte, so long feeds go out in steps of 200 dots. FeedMm(50) gives two
  // such feeds and nothing for the line below.
  for (; mm >= 25; mm -= 25) feed.insert(feed.end(), {0x1B, 0x4A, 200});
  // What is left is under 25 mm, at most 24 * 8 = 192 dots, so the cast to a byte loses nothing.
  if (mm > 0) feed.insert(feed.end(), {0x1B, 0x4A, static_cast<std::uint8_t>(mm * 8)});
  return feed;
}

// Ten lines of text (30 dots each) and a cut.
Bytes TenLinesAndCut() {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + "\n";
  return test::Join({test::Text(text), kCut});
}

ServedEmulator::Line kTcp = ServedEmulator::Line::kTcp;

// ---- automatic status --------------------------------------------------------

struct BlockCase {
  const char* name;
  std::uint8_t kinds;  // GS a n
  // A plain function pointer: the lambdas in the table can't capture anything and work only on the
  // emulator they are given.
  void (*change)(Emulator&);
  Bytes block;  // empty: none may come
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const BlockCase& c) { return out << c.name; }

class AutomaticStatusBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(AutomaticStatusBlock, ComesAtOnceWhenEnabledThenForEachChangeOfAKindAskedFor) {
  const BlockCase& c = GetParam();
  ServedEmulator served(EmulatorConfig{}, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(AutomaticStatus(c.kinds)));
  // The block sent on enabling shows a printer with nothing wrong. Reading it first also proves
  // that GS a has been handled; otherwise the change could come before it and show up in this
  // block.
  EXPECT_EQ(peer.Read(4), Bytes({0x10, 0x00, 0x00, 0x00}));
  c.change(served.Get());
  // A case without a block can only be checked by waiting, so it gets the short quiet time. The
  // others return as soon as four bytes are there, with two seconds to spare for a slow machine.
  EXPECT_EQ(peer.Read(4, c.block.empty() ? kQuiet : 2000ms), c.block);
}

// The first byte is 0x10 plus 0x04 for an open drawer, 0x08 for offline and 0x20 for an open
// cover, so an open cover gives 0x10 + 0x08 + 0x20 = 0x38. The third byte is 0x03 for paper near
// its end and 0x0C for none. Paper out also takes the printer offline, so mask 0x02 alone brings
// its block, paper bits included. Masks 0x0E and 0x07 leave out just the kind that changes.
INSTANTIATE_TEST_SUITE_P(
    Changes, AutomaticStatusBlock,
    ::testing::Values(
        BlockCase{"drawer_opens", 0x01, [](Emulator& e) { e.SetDrawerOpen(true); }, {0x14, 0x00, 0x00, 0x00}},
        BlockCase{"cover_opens", 0x02, [](Emulator& e) { e.SetCoverOpen(true); }, {0x38, 0x00, 0x00, 0x00}},
        BlockCase{"goes_offline", 0x02, [](Emulator& e) { e.SetOffline(true); }, {0x18, 0x00, 0x00, 0x00}},
        BlockCase{
            "paper_near_end", 0x08, [](Emulator& e) { e.SetPaperNearEnd(true); }, {0x10, 0x00, 0x03, 0x00}},
        BlockCase{"paper_out", 0x08, [](Emulator& e) { e.PaperOut(); }, {0x18, 0x00, 0x0C, 0x00}},
        BlockCase{"paper_out_as_offline", 0x02, [](Emulator& e) { e.PaperOut(); }, {0x18, 0x00, 0x0C, 0x00}},
        BlockCase{"drawer_not_asked_for", 0x0E, [](Emulator& e) { e.SetDrawerOpen(true); }, {}},
        BlockCase{"near_end_not_asked_for", 0x07, [](Emulator& e) { e.SetPaperNearEnd(true); }, {}},
        BlockCase{"no_change", 0x0F, [](Emulator& e) { e.SetDrawerOpen(false); }, {}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(AutomaticStatus, OneBlockPerChangeInOrderUntilSwitchedOff) {
  ServedEmulator served(EmulatorConfig{}, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(AutomaticStatus(0x0F)));
  ASSERT_EQ(peer.Read(4), Bytes({0x10, 0x00, 0x00, 0x00}));
  Emulator& printer = served.Get();
  printer.SetCoverOpen(true);
  printer.SetCoverOpen(false);
  printer.SetDrawerOpen(true);
  printer.SetPaperNearEnd(true);
  // Four changes give four blocks, none merged, even though the cover closes again at once. Each
  // block carries the whole state at its moment: the last one still has 0x14 for the open drawer
  // next to the new 0x03 for the paper.
  EXPECT_EQ(peer.Read(16), Bytes({0x38, 0, 0, 0, 0x10, 0, 0, 0, 0x14, 0, 0, 0, 0x14, 0, 0x03, 0}));

  // The status reply behind GS a 0 says it has been read.
  ASSERT_TRUE(peer.Send(test::Join({AutomaticStatus(0), RealTimeStatus(1)})));
  // 0x16 is the plain 0x12 plus 0x04 for the drawer, which is still open. Without waiting for this
  // byte, the cover could open before GS a 0 was handled and a block would rightly come.
  ASSERT_EQ(peer.Read(1), Bytes({0x16}));
  printer.SetCoverOpen(true);
  EXPECT_EQ(peer.Read(4, kQuiet), Bytes());
}

TEST(AutomaticStatus, APrinterWithoutItIgnoresGsA) {
  EmulatorConfig config;
  config.automaticStatus = false;
  ServedEmulator served(config, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(test::Join({AutomaticStatus(0x0F), RealTimeStatus(1)})));
  // Five bytes leave room for a four-byte block and the status byte. Only the status byte may
  // come, which also shows that GS a was skipped with its argument and did not upset the request
  // behind it.
  EXPECT_EQ(peer.Read(5, kQuiet), Bytes({0x12}));
  served.Get().SetCoverOpen(true);
  EXPECT_EQ(peer.Read(4, kQuiet), Bytes());
}

// ---- GS r and the paper's speed ----------------------------------------------

TEST(PaperStatus, IsAnsweredOnlyOnceThePaperBeforeItIsPrinted) {
  EmulatorConfig config;
  // At this speed the 100 mm feed lasts one second, long enough to tell an answer that waited from
  // one that did not.
  config.speedMmPerSecond = 100;
  ServedEmulator served(config, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  // Taken before the send, so the time measured can't be shorter than the feed itself.
  const auto sent = Clock::now();
  ASSERT_TRUE(peer.Send(test::Join({FeedMm(100), PaperStatusRequest(), RealTimeStatus(1)})));
  // The real-time request behind it is answered first, on reception.
  EXPECT_EQ(peer.Read(1), Bytes({0x12}));
  EXPECT_EQ(peer.Read(1, 10000ms), Bytes({0x00}));
  EXPECT_GE(Clock::now() - sent, 950ms);  // 100 mm at 100 mm/s
}

// Goes straight to Receive, which hands back the replies, so no line or timing is involved. The
// sensor number may be the byte 1 or the digit '1', and likewise for 2. A number the printer
// doesn't keep, here 4, gets no reply at all rather than a zero.
TEST(PaperStatus, AnswersTheSensorItIsAskedFor) {
  struct Case {
    const char* name;
    void (*set)(Emulator&);
    std::uint8_t n;
    Bytes reply;
  };
  const Case cases[] = {
      {"paper_well", [](Emulator&) {}, 1, {0x00}},
      {"near_end_by_digit", [](Emulator& e) { e.SetPaperNearEnd(true); }, '1', {0x03}},
      {"drawer_open", [](Emulator& e) { e.SetDrawerOpen(true); }, 2, {0x01}},
      {"drawer_closed_by_digit", [](Emulator&) {}, '2', {0x00}},
      {"near_end_not_the_drawer", [](Emulator& e) { e.SetPaperNearEnd(true); }, 2, {0x00}},
      {"ink_not_kept", [](Emulator&) {}, 4, {}},
  };
  for (const Case& c : cases) {
    // A new printer for each case, so that a sensor set in one doesn't show in the next.
    Emulator printer{EmulatorConfig{}};
    c.set(printer);
    const Bytes request = {0x1D, 0x72, c.n};
    EXPECT_EQ(printer.Receive(request.data(), request.size()), c.reply) << c.name;
  }
}

struct StopCase {
  const char* name;
  void (*stop)(Emulator&);
  void (*resume)(Emulator&);
  std::uint8_t request;  // DLE EOT n that shows the stop
  std::uint8_t status;
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) { return out << c.name; }

class StoppedPrinting : public ::testing::TestWithParam<StopCase> {};

// The stop comes before the data, so the text can't print and GS r has to wait behind it. The
// real-time request sent last overtakes both. Once the cause is gone the text prints and the held
// GS r is answered.
TEST_P(StoppedPrinting, HoldsGsRWhileRealTimeRequestsAreAnswered) {
  const StopCase& c = GetParam();
  ServedEmulator served(EmulatorConfig{}, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  c.stop(served.Get());
  ASSERT_TRUE(
      peer.Send(test::Join({test::Text("waiting\n"), PaperStatusRequest(), RealTimeStatus(c.request)})));
  EXPECT_EQ(peer.Read(1), Bytes({c.status}));
  // The GS r reply would be the next byte on the line, so silence here means it is being held.
  EXPECT_EQ(peer.Read(1, kQuiet), Bytes());
  EXPECT_TRUE(served.Get().State().printingStopped);
  c.resume(served.Get());
  // 0x00 means paper is present. The answer reflects the sensor when GS r is carried out, not when
  // it was received: in the paper_out case the new roll is already in.
  EXPECT_EQ(peer.Read(1), Bytes({0x00}));
}

// Each case asks the request whose answer shows its cause. On top of the plain 0x12, request 4
// adds 0x60 for no paper (0x72), request 2 adds 0x04 for the cover (0x16) and request 1 adds 0x08
// for offline (0x1A).
INSTANTIATE_TEST_SUITE_P(Stops, StoppedPrinting,
                         ::testing::Values(StopCase{"paper_out", [](Emulator& e) { e.PaperOut(); },
                                                    [](Emulator& e) { e.PaperIn(); }, 4, 0x72},
                                           StopCase{"cover_open", [](Emulator& e) { e.SetCoverOpen(true); },
                                                    [](Emulator& e) { e.SetCoverOpen(false); }, 2, 0x16},
                                           StopCase{"offline", [](Emulator& e) { e.SetOffline(true); },
                                                    [](Emulator& e) { e.SetOffline(false); }, 1, 0x1A}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(PaperStatus, APrinterThatDoesNotAnswerItStillAnswersRealTimeRequests) {
  EmulatorConfig config;
  config.paperStatus = false;
  ServedEmulator served(config, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(test::Join({PaperStatusRequest(), RealTimeStatus(1)})));
  // Two bytes are asked for, so a GS r reply would show up next to the real-time one.
  EXPECT_EQ(peer.Read(2, kQuiet), Bytes({0x12}));
}

// ---- the roll ends part-way ----------------------------------------------------

class RollEnd : public ::testing::Test {
 protected:
  RollEnd() {
    config_.pagesDir = dir_.Path() / "pages";
    // Built here and not as a plain member because the pages directory has to be in the
    // configuration first.
    printer_ = std::make_unique<Emulator>(config_);
  }
  // The page file's dots.
  static std::vector<std::vector<bool>> DotsOf(const fs::path& file) {
    const auto picture = pelcor::raster::LoadPicture(file.c_str(), pelcor::raster::PictureFormat::Png);
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x)
        rows[static_cast<std::size_t>(y)].push_back(picture.IsDark(x, y));
    }
    return rows;
  }
  // Takes only the first rows of the page, so a torn-off piece can be compared with the top of the
  // whole one.
  static std::vector<std::vector<bool>> DotsOf(const Page& page, int rows) {
    std::vector<std::vector<bool>> dots(static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < page.Width(); ++x) dots[static_cast<std::size_t>(y)].push_back(page.Dot(x, y));
    }
    return dots;
  }

  // Declared first and so destroyed last: the directory outlives the printer that writes into it.
  pelcor::test::TempWorkDir dir_;
  EmulatorConfig config_;
  std::unique_ptr<Emulator> printer_;
};

TEST_F(RollEnd, StopsPrintingPartWayAndAPowerCycleTearsOffWhatCameOut) {
  const Bytes job = TenLinesAndCut();
  printer_->PaperOutAfter(10);  // 80 dots: two lines and a bit of the third
  // The joined bytes are a temporary that lives until the end of this statement, which covers the
  // call. The 3 is the length of the status request added to the job.
  const Bytes replies = printer_->Receive(test::Join({job, RealTimeStatus(2)}).data(), job.size() + 3);
  // 0x32 is 0x12 plus 0x20.
  EXPECT_EQ(replies, Bytes({0x32}));  // printing stopped for want of paper
  EXPECT_TRUE(printer_->PagesWritten().empty());
  const EmulatorState state = printer_->State();
  EXPECT_TRUE(state.condition.paperEnd);
  EXPECT_DOUBLE_EQ(state.printedMm, 10);
  // The job is 300 dots or 37.5 mm long. With 10 mm out, 27.5 mm wait for paper.
  EXPECT_DOUBLE_EQ(state.waitingMm, 300.0 / 8 - 10);

  printer_->PowerCycle();
  ASSERT_EQ(printer_->PagesWritten().size(), 1u);
  const RenderResult whole = Render(job);
  ASSERT_EQ(whole.pages.size(), 1u);
  const auto torn = DotsOf(printer_->PagesWritten()[0]);
  // Only the 80 rows that reached the paper make up the torn page; the rest of the job is dropped
  // with the power.
  ASSERT_EQ(torn.size(), 80u);
  EXPECT_EQ(torn, DotsOf(whole.pages[0], 80));
  // Guards the comparison above: if the job had no ink below row 80, a torn page would look much
  // like a whole one and prove little.
  EXPECT_GT(test::InkIn(whole.pages[0], 0, 80, 576, whole.pages[0].Length()).count, 0)
      << "nothing was cut off";
  EXPECT_DOUBLE_EQ(printer_->State().waitingMm, 0);
}

TEST_F(RollEnd, ANewRollPrintsTheDataThatWaitedWhole) {
  const Bytes job = TenLinesAndCut();
  printer_->PaperOutAfter(10);
  printer_->Receive(job.data(), job.size());
  ASSERT_TRUE(printer_->PagesWritten().empty());
  printer_->PaperIn();
  ASSERT_EQ(printer_->PagesWritten().size(), 1u);
  const RenderResult whole = Render(job);
  // The file must match the full page from its first row, including the 10 mm that had come out
  // before the roll ended.
  EXPECT_EQ(DotsOf(printer_->PagesWritten()[0]), DotsOf(whole.pages[0], whole.pages[0].Length()));
  EXPECT_FALSE(printer_->State().printingStopped);
}

// ---- power cycles --------------------------------------------------------------

// True when the other side closed the connection within two seconds.
bool ClosedByThePrinter(Peer& peer) {
  pollfd in{peer.Fd(), POLLIN, 0};
  if (::poll(&in, 1, 2000) != 1) return false;
  std::uint8_t byte = 0;
  return ::read(peer.Fd(), &byte, 1) <= 0;
}

TEST(PowerCycle, OverTcpDropsTheClientRefusesConnectionsThenListensOnTheSamePort) {
  EmulatorConfig config;
  config.speedMmPerSecond = 10;
  ServedEmulator served(config, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(AutomaticStatus(0x0F)));
  ASSERT_EQ(peer.Read(4).size(), 4u);
  // GS r is still waiting behind the feed when the power goes, so its answer must never arrive.
  ASSERT_TRUE(peer.Send(test::Join({FeedMm(50), PaperStatusRequest()})));  // 5 s of paper

  constexpr auto kOff = 1500ms;
  // Returns at once while the printer is still off, which lets the checks below look at it in that
  // state.
  served.Served().PowerCycle(kOff);
  const auto off = Clock::now();
  EXPECT_FALSE(served.Served().PoweredOn());
  EXPECT_TRUE(ClosedByThePrinter(peer));
  EXPECT_FALSE(Peer::Connect(served.Address()).Open()) << "connected while switched off";

  Peer again = Peer::Connect(served.Address());
  // Connections are refused until the printer listens again, so the test keeps trying, for ten
  // seconds at most. Using the same address shows that the port was kept.
  while (!again.Open() && Clock::now() - off < 10s) {
    std::this_thread::sleep_for(20ms);
    again = Peer::Connect(served.Address());
  }
  ASSERT_TRUE(again.Open());
  // The clock was started just after the power went off, hence the 200 ms of tolerance.
  EXPECT_GE(Clock::now() - off, kOff - 200ms);
  ASSERT_TRUE(again.Send(RealTimeStatus(1)));
  EXPECT_EQ(again.Read(1), Bytes({0x12}));
  // The data not yet printed is gone (GS r with it) and GS a is off.
  EXPECT_DOUBLE_EQ(served.Get().State().waitingMm, 0);
  served.Get().SetCoverOpen(true);
  EXPECT_EQ(again.Read(4, kQuiet), Bytes());
}

TEST(PowerCycle, OverAPtyHangsUpAndTheLinkLeadsToTheNewTerminal) {
  pelcor::test::TempWorkDir dir;
  const fs::path link = dir.Path() / "printer";
  ServedEmulator served(EmulatorConfig{}, ServedEmulator::Line::kPty, link);
  const std::string first = served.Address();
  ASSERT_EQ(fs::read_symlink(link).string(), first);
  Peer peer = Peer::OpenTerminal(link.string());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(RealTimeStatus(1)));
  ASSERT_EQ(peer.Read(1), Bytes({0x12}));

  served.Served().PowerCycle(300ms);
  pollfd hangUp{peer.Fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&hangUp, 1, 2000), 1);
  // POLLHUP is reported whether asked for or not, so POLLIN in the request is enough.
  EXPECT_NE(hangUp.revents & POLLHUP, 0);
  const std::uint8_t byte = 0;
  // A terminal whose other end has closed fails writes with EIO; a program holding the old
  // terminal has to open the link again.
  EXPECT_EQ(::write(peer.Fd(), &byte, 1), -1);
  EXPECT_EQ(errno, EIO);

  // Waits up to five seconds, 500 times 10 ms, for the 300 ms cycle to end.
  for (int i = 0; i < 500 && !served.Served().PoweredOn(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(served.Served().PoweredOn());
  const std::string second = served.Served().CurrentAddress();
  EXPECT_NE(second, first);
  EXPECT_EQ(fs::read_symlink(link).string(), second);
  Peer again = Peer::OpenTerminal(link.string());
  ASSERT_TRUE(again.Open());
  ASSERT_TRUE(again.Send(RealTimeStatus(4)));
  EXPECT_EQ(again.Read(1), Bytes({0x12}));
}

TEST(PowerCycle, TheLinkGoesWithTheLine) {
  pelcor::test::TempWorkDir dir;
  const fs::path link = dir.Path() / "printer";
  {
    // The block ends the line's life, and with it the link must go.
    ServedEmulator served(EmulatorConfig{}, ServedEmulator::Line::kPty, link);
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // symlink_status looks at the link itself. Following it would report a dangling link as missing
  // and hide one left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  fs::create_directory(link);  // not a link: left alone, and no line
  Emulator emulator(EmulatorConfig{});
  EXPECT_THROW(EmulatorLine::OpenPty(emulator, link), std::system_error);
  EXPECT_TRUE(fs::is_directory(link));
}


// A hung printer takes nothing more: the sender's writes stop once the
// connection's buffers are full, nothing is answered, and it goes on where
// it stopped once it is back.
TEST(Hang, OverTcpFillsTheSendersWindowAnswersNothingThenGoesOn) {
  ServedEmulator served(EmulatorConfig{}, kTcp);
  Peer peer = Peer::Connect(served.Address());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.Send(RealTimeStatus(1)));
  ASSERT_EQ(peer.Read(1), Bytes({0x12}));

  served.Served().Hang(true);
  // The send itself succeeds, because the system takes the bytes into its buffers whether or not
  // the printer reads them.
  ASSERT_TRUE(peer.Send(RealTimeStatus(1)));
  EXPECT_EQ(peer.Read(1, kQuiet), Bytes()) << "answered while hung";
  // Status requests until a write would block: bounded by the buffers (the
  // sender's kept small), not by the data.
  const int small = 8192;
  ASSERT_EQ(::setsockopt(peer.Fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  // Without this the write that finds the buffers full would block, and the test with it.
  ASSERT_EQ(::fcntl(peer.Fd(), F_SETFL, ::fcntl(peer.Fd(), F_GETFL) | O_NONBLOCK), 0);
  Bytes requests;
  // 4096 requests of 3 bytes make 12288 bytes for each write.
  for (int i = 0; i < 4096; ++i) requests = test::Join({requests, RealTimeStatus(1)});
  // A cap of 1 MiB ends the loop if the printer goes on reading, and the check below then fails.
  constexpr std::size_t kMostTaken = std::size_t{1} << 20;
  std::size_t taken = 0;
  while (taken < kMostTaken) {
    const ssize_t n = ::write(peer.Fd(), requests.data(), requests.size());
    // Full buffers end the loop with -1. A write taken only in part is counted by what it
    // returned.
    if (n <= 0) break;
    taken += static_cast<std::size_t>(n);
  }
  EXPECT_LT(taken, kMostTaken) << "the printer kept taking data while hung";

  served.Served().Hang(false);
  // The answer to the request sent while hung comes first.
  EXPECT_EQ(peer.Read(1), Bytes({0x12}));
}

}  // namespace
}  // namespace vprinter
