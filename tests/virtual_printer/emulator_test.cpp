// The emulator behind a pseudo-terminal answers the library the way its
// configured state says, and behind a loopback TCP port answers a socket;
// both write every finished page as a PNG.
#include "virtual_printer/emulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pelcor.h"
#include "raster/picture_loader.h"
#include "render_helpers.h"
#include "served_emulator.h"
#include "support/scoped_env.h"
#include "support/temp_work_dir.h"

namespace vprinter {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::ServedEmulator;

// The library's link on COM4, pointed at the emulator's pseudo-terminal.
class LibraryOnPty {
 public:
  // line_ is initialised before the body runs, so the variable already names the pseudo-terminal
  // when the device is opened.
  explicit LibraryOnPty(const std::string& path) : line_(pelcor::test::ComLineVariable(4), path) {
    opened_ = ZqOpenDevice(4, 9600, 0);
  }
  // The body runs before line_ is destroyed, so the device is closed while its variable is still
  // set. The tests declare this object after the served emulator, so it also closes before the
  // emulator goes.
  ~LibraryOnPty() { ZqCloseDevice(); }
  bool Opened() const { return opened_ == ZQ_STATUS_OK; }

 private:
  pelcor::test::ScopedEnv line_;
  int opened_ = -1;
};

struct ConditionCase {
  const char* name;
  PrinterCondition condition;
  // The answers expected to requests 1, 2 and 4. Request 3 has no field because it gives 0x12 in
  // every case.
  int status1, status2, status4;
};

std::ostream& operator<<(std::ostream& out, const ConditionCase& c) { return out << c.name; }

class EmulatorStatus : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(EmulatorStatus, GetstatusReportsTheConfiguredCondition) {
  const ConditionCase& c = GetParam();
  pelcor::test::TempWorkDir dir;
  EmulatorConfig config;
  config.condition = c.condition;
  ServedEmulator served(config);
  LibraryOnPty library(served.Address());
  ASSERT_TRUE(library.Opened());
  EXPECT_EQ(ZqGetstatus(1), c.status1);
  EXPECT_EQ(ZqGetstatus(2), c.status2);
  EXPECT_EQ(ZqGetstatus(3), 0x12);
  EXPECT_EQ(ZqGetstatus(4), c.status4);
}

// The condition's flags are given by position: paper near end, paper end, cover open, drawer open.
// Every answer starts from 0x12. A stop adds 0x08 to answer 1, and the drawer 0x04. Answer 2 gets
// 0x04 for the cover or 0x20 for paper end, answer 4 gets 0x0C for near end or 0x60 for paper end.
// Near end alone doesn't take the printer offline, so answer 1 stays 0x12.
INSTANTIATE_TEST_SUITE_P(
    Conditions, EmulatorStatus,
    ::testing::Values(ConditionCase{"ready", {}, 0x12, 0x12, 0x12},
                      ConditionCase{"paper_near_end", {true, false, false, false}, 0x12, 0x12, 0x1E},
                      ConditionCase{"paper_end", {false, true, false, false}, 0x1A, 0x32, 0x72},
                      ConditionCase{"cover_open", {false, false, true, false}, 0x1A, 0x16, 0x12},
                      ConditionCase{"drawer_open", {false, false, false, true}, 0x16, 0x12, 0x12}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Emulator, ConditionChangesWhileServing) {
  ServedEmulator served(EmulatorConfig{});
  LibraryOnPty library(served.Address());
  ASSERT_TRUE(library.Opened());
  EXPECT_EQ(ZqGetstatus(4), 0x12);
  // Changed while the line is open: the next request must see the new state without the library
  // reconnecting.
  served.Get().SetCondition({true, false, false, false});
  EXPECT_EQ(ZqGetstatus(4), 0x1E);
}

TEST(Emulator, SoftSwitchesAreReadAndWritten) {
  EmulatorConfig config;
  config.softSwitches = {0x5A, 0x81};
  ServedEmulator served(config);
  LibraryOnPty library(served.Address());
  ASSERT_TRUE(library.Opened());
  // After the three command bytes comes a length, low byte first, here 2, then the function and
  // its value. Functions 2 and 3 read banks 0 and 1, and function 0 writes bank 0.
  const std::uint8_t readBank1[] = {0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00};
  ASSERT_EQ(ZqWritedata(readBank1, 7), 7);
  std::uint8_t reply = 0;
  ASSERT_EQ(ZqReaddata(&reply, 1), 1);
  EXPECT_EQ(reply, 0x81);
  const std::uint8_t writeBank0[] = {0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x33};
  ASSERT_EQ(ZqWritedata(writeBank0, 7), 7);
  const std::uint8_t readBank0[] = {0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00};
  ASSERT_EQ(ZqWritedata(readBank0, 7), 7);
  ASSERT_EQ(ZqReaddata(&reply, 1), 1);
  // The write sends no reply of its own, so the only byte to read is the answer to the read
  // request.
  EXPECT_EQ(reply, 0x33);
  EXPECT_EQ(served.Get().SoftSwitch(0), 0x33);
  // Writing bank 0 must leave bank 1 as it was configured.
  EXPECT_EQ(served.Get().SoftSwitch(1), 0x81);
}

TEST(Emulator, IdentityRequestsGetTheConfiguredReplies) {
  EmulatorConfig config;
  config.versionReply = {'2', '.', '7', 0};
  config.nameReply = {0x5F, 'T', '8', '0', 0};
  ServedEmulator served(config);
  LibraryOnPty library(served.Address());
  ASSERT_TRUE(library.Opened());
  const std::uint8_t name[] = {0x1D, 0x49, 0x43};
  ASSERT_EQ(ZqWritedata(name, 3), 3);
  std::uint8_t reply[16] = {};
  // Sixteen bytes are asked for and five come: the reply goes out as configured, with its closing
  // zero.
  ASSERT_EQ(ZqReaddata(reply, 16), 5);
  // 0x5F is the underscore, so the four characters before the zero read "_T80".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 4), "_T80");
  const std::uint8_t version[] = {0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x06};
  ASSERT_EQ(ZqWritedata(version, 7), 7);
  ASSERT_EQ(ZqReaddata(reply, 16), 4);
  // The string ends at the zero the printer sent as the fourth byte, so what the longer name reply
  // left in the buffer doesn't matter.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply)), "2.7");
}

// The page file holds the same dots as rendering the same bytes.
TEST(Emulator, WritesEachCutPageAsPngOfTheRenderedDots) {
  pelcor::test::TempWorkDir dir;
  EmulatorConfig config;
  config.pagesDir = dir.Path() / "pages";
  ServedEmulator served(config);
  LibraryOnPty library(served.Address());
  ASSERT_TRUE(library.Opened());
  ASSERT_EQ(ZqSetAlign(1), ZQ_STATUS_OK);
  ASSERT_GE(ZqPrintstr("Emulated \xD6\xD0\n"), 0);
  ASSERT_EQ(ZqCutpaper(), ZQ_STATUS_OK);
  ASSERT_GE(ZqPrintstr("second\n"), 0);
  // Ends the second page without a cut call, so that two files are expected.
  ASSERT_EQ(ZqNextPage(), ZQ_STATUS_OK);
  // Pages are written while the emulator serves, some time after the library's calls return, so
  // the files can't be read before this.
  ASSERT_TRUE(served.WaitForPages(2));

  // The bytes the library is expected to send for the first page: alignment, text and cut. The
  // second page is left out, so rendering gives exactly one.
  const test::Bytes sent =
      test::Join({{0x1B, 0x61, 0x01}, test::Text("Emulated \xD6\xD0\n"), {0x1D, 0x56, 0x42, 0x00}});
  const RenderResult expected = Render(sent);
  ASSERT_EQ(expected.pages.size(), 1u);
  const std::vector<fs::path> files = served.Get().PagesWritten();
  EXPECT_EQ(files[0].filename(), "page-0001.png");
  EXPECT_EQ(files[1].filename(), "page-0002.png");
  const pelcor::raster::Picture picture =
      pelcor::raster::LoadPicture(files[0].c_str(), pelcor::raster::PictureFormat::Png);
  const Page& page = expected.pages[0];
  // Both sizes have to match before the loop, which reads the file's picture by the page's
  // coordinates.
  ASSERT_EQ(picture.Width(), page.Width());
  ASSERT_EQ(picture.Height(), page.Length());
  for (int y = 0; y < page.Length(); ++y) {
    for (int x = 0; x < page.Width(); ++x) ASSERT_EQ(picture.IsDark(x, y), page.Dot(x, y)) << x << "," << y;
  }
  // Two blank pages would also match dot for dot, so the page must have some ink.
  EXPECT_GT(test::InkOf(page).count, 0);
}

// A raw socket on the loopback port: answers, pages, and the next client.
TEST(Emulator, AnswersOnLoopbackTcpOneClientAfterAnother) {
  pelcor::test::TempWorkDir dir;
  EmulatorConfig config;
  config.condition.coverOpen = true;
  config.pagesDir = dir.Path();
  // The second argument picks TCP instead of the pseudo-terminal.
  ServedEmulator served(config, true);
  EXPECT_EQ(served.Address().rfind("127.0.0.1:", 0), 0u);
  {
    test::Peer first = test::Peer::Connect(served.Address());
    ASSERT_TRUE(first.Open());
    // The status request comes with a line of text behind it. 0x16 is 0x12 plus 0x04 for the open
    // cover.
    ASSERT_TRUE(first.Send({0x10, 0x04, 0x02, 'x', 0x0A}));
    EXPECT_EQ(first.Read(1), test::Bytes({0x16}));
    ASSERT_TRUE(first.Send({0x1D, 0x56, 0x00}));
  }
  // Nothing prints with the cover open; the page comes once it is closed.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(served.Get().PagesWritten().empty());
  // The first client has already gone by now. Its data belongs to the printer, not to the
  // connection, and still prints.
  served.Get().SetCoverOpen(false);
  ASSERT_TRUE(served.WaitForPages(1));
  test::Peer second = test::Peer::Connect(served.Address());
  ASSERT_TRUE(second.Open());
  ASSERT_TRUE(second.Send({0x10, 0x04}));  // a request split over two writes
  std::this_thread::sleep_for(20ms);
  // The last byte completes the request begun in the earlier write, so the printer has to keep its
  // place in a command between reads.
  ASSERT_TRUE(second.Send({0x01}));
  EXPECT_EQ(second.Read(1), test::Bytes({0x12}));
}

// A printer serves for days: it keeps the latest events and page names,
// says how many events it dropped, and still counts and numbers every page.
TEST(Emulator, KeepsOnlyTheLatestRecordsAndCountsTheRest) {
  pelcor::test::TempWorkDir dir;
  EmulatorConfig config;
  config.pagesDir = dir.Path();
  config.recordsKept = 3;
  Emulator emulator(config);
  // Each receipt: a status request at 8k, its cut at 8k + 5.
  const test::Bytes receipt = test::Join({{0x10, 0x04, 0x01}, test::Text("x\n"), {0x1D, 0x56, 0x00}});
  // Five receipts of 8 bytes give ten events, at 0, 5, 8, 13 and so on up to 32 and 37.
  for (int i = 0; i < 5; ++i) emulator.Receive(receipt.data(), receipt.size());

  const std::vector<PrinterEvent> events = emulator.Events();
  ASSERT_EQ(events.size(), 3u);
  // Offsets count from the first byte ever received, not from the current call: the fourth
  // receipt's cut is at 3 * 8 + 5 = 29, and the fifth has its request at 32 and its cut at 37.
  const std::size_t offsets[] = {29, 32, 37};
  const PrinterEvent::Kind kinds[] = {PrinterEvent::Kind::kCut, PrinterEvent::Kind::kStatusRequest,
                                      PrinterEvent::Kind::kCut};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].offset, offsets[i]) << i;
    EXPECT_EQ(events[i].kind, kinds[i]) << i;
  }
  // Ten events less the three kept.
  EXPECT_EQ(emulator.EventsDropped(), 7u);

  EXPECT_EQ(emulator.PageCount(), 5u);
  const std::vector<fs::path> pages = emulator.PagesWritten();
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Numbering goes on past the limit, so the names kept are pages 3, 4 and 5.
    EXPECT_EQ(pages[i].filename(), "page-000" + std::to_string(i + 3) + ".png");
  }
  // Only the name is forgotten; the file of an early page stays on disk.
  EXPECT_TRUE(fs::exists(dir.Path() / "page-0001.png"));
}

// The host has to be a numeric address, as names aren't looked up, and the port has to fit in 16
// bits: 70000 is above 65535 and is refused, not cut down to another port.
TEST(Emulator, ListenRefusesWhatIsNotAnAddress) {
  Emulator emulator(EmulatorConfig{});
  EXPECT_THROW(EmulatorLine::Listen(emulator, "localhost", 0), std::invalid_argument);
  EXPECT_THROW(EmulatorLine::Listen(emulator, "127.0.0.1", 70000), std::invalid_argument);
}

}  // namespace
}  // namespace vprinter
