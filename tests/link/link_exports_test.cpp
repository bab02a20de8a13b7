// Links by address: file and serial links of their own, the process's link
// opened by address, and handles that are closed or unknown.
#include <optional>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/open_link.h"
#include "support/printer_simulator.h"
#include "support/scoped_env.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test starts and ends with the process's link reset, because that link outlives a single
// test. The tests open links by address, pass bytes through them and then read the file or the
// simulator at the other end, mostly after closing. Relative names such as job.bin land in the
// folder of dir_. As a member, dir_ is built before SetUp and destroyed after TearDown, so the
// link is reset while its folder still exists.
class LinkExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  static ZqLink* Open(const std::string& address) { return OpenLinkExpectingSuccess(address); }

  TempWorkDir dir_;
};

TEST_F(LinkExportsTest, AFileLinkHoldsExactlyItsBytesAndEmptiesTheFileAtOpening) {
  { std::ofstream("job.bin") << "old content"; }
  // The inner block has closed its stream, so the old text is on disk before the link opens. The
  // empty file read next, before a single write, shows that opening discards the text.
  ZqLink* link = Open("file:job.bin");
  EXPECT_TRUE(ReadFileBytes("job.bin").empty());
  // Zero, 0xFF and a lone 0x0A are bytes that text handling would cut short or change. The file
  // must hold 4 + 3 = 7 bytes, with no 0x0D added before the first 0x0A.
  const uint8_t first[] = {0x1B, 0x40, 0x0A, 0x00};
  const uint8_t second[] = {0x0D, 0x0A, 0xFF};
  EXPECT_EQ(ZqWriteLink(link, first, 4), 4);
  EXPECT_EQ(ZqWriteLink(link, second, 3), 3);
  EXPECT_FALSE(ZqIsDeviceOpen()) << "a link of its own leaves the process's link alone";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(ReadFileBytes("job.bin"), Bytes({0x1B, 0x40, 0x0A, 0x00, 0x0D, 0x0A, 0xFF}));
}

// A capture has no printer behind it: the link functions say that nothing
// came and the state query is not done (no flag guessed), while the four
// requests are still recorded. ZqReaddata keeps reading zeros from it.
TEST_F(LinkExportsTest, ACaptureAnswersNothingAndItsStateIsNotGuessed) {
  ZqLink* link = Open("file:job.bin");
  // The filler is not zero, so the zeros expected from ZqReaddata further down cannot be left over
  // from the initialiser.
  uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(ZqReadLink(link, buffer, 4, 0), 0);
  ZqPrinterState state{};
  // One flag is set beforehand so that finding it false proves the query clears the state even
  // when it is not done.
  state.online = true;
  EXPECT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_NOT_DONE);
  EXPECT_FALSE(state.online) << "no flag is left set";
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(ReadFileBytes("job.bin"), Bytes({0x10, 0x04, 0x01})) << "the query stops at the first silence";

  ASSERT_EQ(ZqOpenDeviceAt("file:process.bin"), ZQ_STATUS_OK);
  EXPECT_EQ(ZqReaddata(buffer, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), Bytes({0, 0, 0, 0}));
  // A null handle stands for the process's link, which must answer like the link of its own above.
  EXPECT_EQ(ZqQueryPrinterState(nullptr, &state), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
}

TEST_F(LinkExportsTest, ARelativeFileStaysTheSameFileWhenTheFolderChanges) {
  ZqLink* link = Open("file:job.bin");
  fs::create_directory("elsewhere");
  // The write and the close both come after the change of folder. A link that looked its relative
  // name up again at either point would create job.bin inside elsewhere, which is ruled out below.
  ASSERT_EQ(::chdir("elsewhere"), 0);
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWriteLink(link, data, 2), 2);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_FALSE(fs::exists("job.bin"));
  EXPECT_EQ(ReadFileBytes(dir_.Path() / "job.bin"), Bytes({0x1B, 0x40}));
}

TEST_F(LinkExportsTest, AFileLinkOverASymbolicLinkLeavesTheTargetUntouched) {
  { std::ofstream("precious.txt") << "keep"; }
  // Opening has to replace the symbolic link itself. Following it would empty precious.txt and put
  // the two bytes there.
  fs::create_symlink("precious.txt", "job.bin");
  ZqLink* link = Open("file:job.bin");
  const uint8_t data[] = {0x41, 0x42};
  EXPECT_EQ(ZqWriteLink(link, data, 2), 2);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_FALSE(fs::is_symlink("job.bin"));
  EXPECT_EQ(ReadFileBytes("job.bin"), Bytes({0x41, 0x42}));
  EXPECT_EQ(ReadFileBytes("precious.txt"), Bytes({'k', 'e', 'e', 'p'}));
}

TEST_F(LinkExportsTest, AFileLinkThatCannotBeCreatedFailsAndGivesNoHandle) {
  // A folder of the same name blocks the creation whatever rights the user has, where a
  // write-protected folder would not stop root.
  fs::create_directory("job.bin");
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink("file:job.bin", &link), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(link, nullptr);
  // The address is well formed, so the result is a failed link and not an invalid argument.
  // Missing parent folders are not created.
  EXPECT_EQ(ZqOpenLink("file:no/such/folder/job.bin", &link), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(link, nullptr);
}

TEST_F(LinkExportsTest, AClosedHandleIsTurnedAwayInsteadOfFollowed) {
  ZqLink* link = Open("file:job.bin");
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  const uint8_t data[] = {0x1B, 0x40};
  uint8_t buffer[4] = {};
  // The arguments are good, so only the handle can be the cause. Writing, reading and querying
  // answer that there is no link, while closing again counts as a bad argument.
  EXPECT_EQ(ZqWriteLink(link, data, 2), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqReadLink(link, buffer, 4, 0), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_INVALID_ARGUMENT) << "closed twice";
  ZqPrinterState state{};
  EXPECT_EQ(ZqQueryPrinterState(link, &state), ZQ_STATUS_NO_LINK);
}

TEST_F(LinkExportsTest, ArgumentsAreTestedBeforeTheLink) {
  ZqLink* link = Open("file:job.bin");
  uint8_t buffer[4] = {};
  // Null means the process's link, and none is open after SetUp. If the link were tested first,
  // the null round would give ZQ_STATUS_NO_LINK, as the two calls with good arguments after the
  // loop do.
  for (ZqLink* target : {link, static_cast<ZqLink*>(nullptr)}) {
    SCOPED_TRACE(target == nullptr ? "process link (none open)" : "own link");
    EXPECT_EQ(ZqWriteLink(target, nullptr, 2), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqWriteLink(target, buffer, 0), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqWriteLink(target, buffer, -1), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqReadLink(target, nullptr, 4, 0), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqReadLink(target, buffer, 0, 0), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(ZqReadLink(target, buffer, 4, -1), ZQ_STATUS_INVALID_ARGUMENT);
  }
  EXPECT_EQ(ZqWriteLink(nullptr, buffer, 4), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqReadLink(nullptr, buffer, 4, 0), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST_F(LinkExportsTest, ANullHandleIsTheProcesssLink) {
  ScriptedPort& port = InstallScriptedPort();
  port.QueueReply({0x12, 0x34});
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWriteLink(nullptr, data, 2), 2);
  uint8_t buffer[4] = {};
  // Two bytes are queued for a buffer of four, so the result is the count that came, not the size
  // asked for.
  EXPECT_EQ(ZqReadLink(nullptr, buffer, 4, 100), 2);
  EXPECT_EQ(buffer[1], 0x34);
  // The port has to be examined before the close, which destroys it and leaves the reference
  // dangling.
  EXPECT_EQ(port.AllWritten(), Bytes({0x1B, 0x40}));
  EXPECT_EQ(ZqCloseLink(nullptr), ZQ_STATUS_OK);
  EXPECT_FALSE(ZqIsDeviceOpen());
}

TEST_F(LinkExportsTest, OpeningTheProcesssLinkByAddressKeepsAnOpenLink) {
  ScriptedPort& port = InstallScriptedPort();
  // The answer is OK although nothing is opened: the scripted port keeps its single opening and
  // other.bin never appears.
  EXPECT_EQ(ZqOpenDeviceAt("file:other.bin"), ZQ_STATUS_OK);
  EXPECT_EQ(port.OpenCount(), 1);
  EXPECT_FALSE(fs::exists("other.bin"));
  EXPECT_EQ(ZqOpenDeviceAt("file:"), ZQ_STATUS_INVALID_ARGUMENT) << "the address is tested first";
}

// The same command exports over a port number and over an address.
void RunCommandSequence() {
  // The calls act on the process's link, so one must be open. Failures are not fatal here, so the
  // later commands are still sent and the byte comparison still runs.
  EXPECT_EQ(ZqInitprint(), 0);
  EXPECT_EQ(ZqEnableUnderline(true), 0);
  EXPECT_EQ(ZqSetCharsize(1, 2), 0);
  EXPECT_EQ(ZqPrintstr("ab\r\n"), 0);
  EXPECT_EQ(ZqSetAbsposition(300), 0);
  EXPECT_EQ(ZqFeedpaper(10), 0);
  EXPECT_EQ(ZqCutpaper(), 0);
  EXPECT_EQ(ZqNextPage(), 0);
}

TEST_F(LinkExportsTest, TheProcesssLinkByAddressSendsTheSameBytesAsByPortNumber) {
  ASSERT_EQ(ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0), ZQ_STATUS_OK);
  RunCommandSequence();
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  const std::vector<uint8_t> byPortNumber = ReadFileBytes("cmd.dat");
  // Without this guard, two empty files would count as equal below.
  ASSERT_FALSE(byPortNumber.empty());

  ASSERT_EQ(ZqOpenDeviceAt("file:by-address.dat"), ZQ_STATUS_OK);
  RunCommandSequence();
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(ReadFileBytes("by-address.dat"), byPortNumber);
}

// The simulator is a member, so it lives until after TearDown has reset the link that may still be
// using its device.
class SerialAddressTest : public LinkExportsTest {
 protected:
  PrinterSimulator sim_;
};

TEST_F(SerialAddressTest, TheProcesssLinkOnASerialAddressSendsWhatACOMLineSends) {
  // The optional lets the variable end halfway through the test. It is reset before the opening by
  // address, which therefore cannot lean on it.
  std::optional<ScopedEnv> comLine;
  comLine.emplace(ComLineVariable(4), sim_.DevicePath());
  ASSERT_EQ(ZqOpenDevice(4, 9600, 0), ZQ_STATUS_OK);
  RunCommandSequence();
  EXPECT_EQ(ZqGetstatus(2), 0);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  comLine.reset();
  const std::vector<uint8_t> byPortNumber = sim_.Received();
  // The first run is already copied, and clearing leaves just the second run for the final
  // comparison.
  sim_.ClearReceived();

  ASSERT_EQ(ZqOpenDeviceAt(("serial:" + sim_.DevicePath()).c_str()), ZQ_STATUS_OK);
  RunCommandSequence();
  EXPECT_EQ(ZqGetstatus(2), 0);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(sim_.Received(), byPortNumber);
}

TEST_F(SerialAddressTest, ASerialLinkOfItsOwnCarriesBytesBothWays) {
  ZqLink* link = Open("serial:" + sim_.DevicePath() + "?baud=19200+flow=none");
  const uint8_t data[] = {0x1B, 0x40, 0x41, 0x0A};
  EXPECT_EQ(ZqWriteLink(link, data, 4), 4);
  // The bytes travel through a device, so they are waited for before their content is compared.
  EXPECT_TRUE(sim_.WaitForReceived(4, 2s));
  EXPECT_EQ(sim_.Received(), Bytes({0x1B, 0x40, 0x41, 0x0A}));

  uint8_t buffer[8] = {};
  EXPECT_EQ(ZqReadLink(link, buffer, 8, 0), 0) << "nothing came";
  sim_.Send({0x55, 0x66});
  int got = 0;
  // The two bytes may arrive apart. Each read continues behind the last one: after one byte, the
  // next goes to buffer + 1 with room for 7. Twenty tries keep a lost byte from hanging the test.
  for (int tries = 0; tries < 20 && got < 2; ++tries) {
    const int n = ZqReadLink(link, buffer + got, 8 - got, 200);
    // A negative status ends the test here, before it could move got backwards.
    ASSERT_GE(n, 0);
    got += n;
  }
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buffer[0], 0x55);
  EXPECT_EQ(buffer[1], 0x66);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
}

TEST_F(SerialAddressTest, ADeviceThatDoesNotExistFailsTheOpening) {
  ZqLink* link = nullptr;
  // The address parses, so the failure comes from the device and is reported as a failed link.
  EXPECT_EQ(ZqOpenLink("serial:/dev/pelcor-no-such-line", &link), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(ZqOpenDeviceAt("serial:/dev/pelcor-no-such-line"), ZQ_STATUS_LINK_FAILED);
  EXPECT_FALSE(ZqIsDeviceOpen());
}

}  // namespace
}  // namespace pelcor::test
