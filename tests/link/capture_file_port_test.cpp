// The capture port on the real file in a temporary working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "link/capture_file_port.h"
#include "pelcor.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

// Opens the capture port through the exported calls, writes a few bytes and compares what then
// lies on disk, byte for byte. Several tests put a folder, a link or a FIFO at the capture's name,
// before the opening or between opening and writing, and check the status and that no byte ends up
// elsewhere. The last test drives CaptureFilePort itself to see the byte count and error behind a
// failed write. Relative names and `dir_` lead to the same folder.
class CaptureFilePortTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  // GoogleTest runs this before `dir_` is destroyed, also after a failed ASSERT, so the link is
  // reset while its folder still exists.
  void TearDown() override { ResetProcessLink(); }
  std::vector<uint8_t> Capture() const { return ReadFileBytes(dir_.Path() / "cmd.dat"); }
  TempWorkDir dir_;
};

TEST_F(CaptureFilePortTest, HoldsExactlyTheBytesWrittenIncludingLineFeeds) {
  ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  EXPECT_TRUE(std::filesystem::exists("cmd.dat"));
  EXPECT_TRUE(Capture().empty());
  const uint8_t init[] = {0x1B, 0x40};
  // A lone LF, a CR LF pair and a NUL: newline translation would change the length, and string
  // handling would stop at the last byte. With the two bytes before, exactly 8 must arrive.
  const uint8_t text[] = {0x41, 0x0A, 0x42, 0x0D, 0x0A, 0x00};
  EXPECT_EQ(ZqWritedata(init, 2), 2);
  EXPECT_EQ(ZqWritedata(text, 6), 6);
  // Read with the link still open, so the bytes must reach the file without waiting for a close.
  EXPECT_EQ(Capture(), Bytes({0x1B, 0x40, 0x41, 0x0A, 0x42, 0x0D, 0x0A, 0x00}));
}

TEST_F(CaptureFilePortTest, CommandsLandInOrder) {
  ASSERT_EQ(ZqOpenDevice(17, 0, 0), ZQ_STATUS_OK);
  EXPECT_EQ(ZqInitprint(), 0);
  EXPECT_EQ(ZqEnableUnderline(true), 0);
  EXPECT_EQ(ZqPrintstr("ab\r\n"), 0);
  EXPECT_EQ(ZqCutpaper(), 0);
  // 16 bytes in call order: 2 from init, 6 from underline, the 4 of the text unchanged, 4 from the
  // cut.
  EXPECT_EQ(Capture(), Bytes({0x1B, 0x40, 0x1B, 0x2D, 0x01, 0x1C, 0x2D, 0x01, 'a', 'b', 0x0D,
                              0x0A, 0x1D, 0x56, 0x42, 0x00}));
}

TEST_F(CaptureFilePortTest, EveryOpeningStartsAnEmptyCaptureAndClosingKeepsIt) {
  const uint8_t data[] = {0x1B, 0x40};
  ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  ASSERT_EQ(ZqWritedata(data, 2), 2);
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  EXPECT_EQ(Capture(), Bytes({0x1B, 0x40})) << "closing leaves the capture in place";
  ASSERT_EQ(ZqOpenDevice(15, 9600, 1), ZQ_STATUS_OK);
  EXPECT_TRUE(Capture().empty());
}

TEST_F(CaptureFilePortTest, ReadsAnswerZerosAtOnceSoStatusIsZero) {
  ASSERT_EQ(ZqOpenDevice(19, 9600, 1), ZQ_STATUS_OK);
  // Nines beforehand, so a zero can only come from the read.
  uint8_t buffer[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(ZqReaddata(buffer, 5), 5);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
  EXPECT_EQ(ZqGetstatus(1), 0);
  // The status request is recorded, its last byte being the argument 1; the read before it left no
  // trace.
  EXPECT_EQ(Capture(), Bytes({0x10, 0x04, 0x01}));
}

TEST_F(CaptureFilePortTest, AFolderNamedCmdDatMakesTheOpeningFail) {
  std::filesystem::create_directory("cmd.dat");
  EXPECT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_LINK_FAILED);
  EXPECT_FALSE(ZqIsDeviceOpen());
}

// A pipe, a socket or a device node where the capture would go is not a
// capture: the opening fails and leaves it where it is (a capture address
// run as root must never delete /dev/full or a disk).
TEST_F(CaptureFilePortTest, AnythingButAFileOrALinkInItsPlaceFailsTheOpeningAndStays) {
  ASSERT_EQ(::mkfifo("cmd.dat", 0600), 0);
  EXPECT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_LINK_FAILED);
  struct stat info {};
  ASSERT_EQ(::lstat("cmd.dat", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // The same through an address (a test must not risk a real device: a
  // pipe stands in for one).
  ASSERT_EQ(::mkfifo("device", 0600), 0);
  ZqLink* link = nullptr;
  const std::string address = "file:" + (dir_.Path() / "device").string();
  EXPECT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(link, nullptr);
  ASSERT_EQ(::lstat("device", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(CaptureFilePortTest, AWriteThatCannotReachTheFileFails) {
  ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  // The capture is replaced by a folder: appending can no longer succeed.
  std::filesystem::remove("cmd.dat");
  std::filesystem::create_directory("cmd.dat");
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWritedata(data, 2), ZQ_STATUS_LINK_FAILED);
  EXPECT_EQ(ZqInitprint(), ZQ_STATUS_NOT_DONE);
  EXPECT_TRUE(ZqIsDeviceOpen()) << "a failed write leaves the link open";
}

// Whatever replaces the capture after the opening takes no byte: the write
// fails at once, the process lives, and a link's target stays as it was.
TEST_F(CaptureFilePortTest, ANameThatNoLongerLeadsToARegularFileFailsTheWriteAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  // Following the first link would append to victim.txt, following the second would create
  // nowhere.txt. Opening a FIFO for writing with no reader blocks unless O_NONBLOCK is given.
  const Case cases[] = {
      {"symbolic link to a file", [] { std::filesystem::create_symlink("victim.txt", "cmd.dat"); }},
      {"dangling symbolic link", [] { std::filesystem::create_symlink("nowhere.txt", "cmd.dat"); }},
      {"symbolic link to /dev/full", [] { std::filesystem::create_symlink("/dev/full", "cmd.dat"); }},
      {"FIFO without a reader", [] { ASSERT_EQ(::mkfifo("cmd.dat", 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream("victim.txt") << "keep"; }
    ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
    // Removing the name leaves the old file alive for a descriptor still open on it. The write
    // below must fail all the same, so what counts is where the name leads now.
    std::filesystem::remove("cmd.dat");
    c.plant();
    const uint8_t data[] = {0x1B, 0x40};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZqWritedata(data, 2), ZQ_STATUS_LINK_FAILED);
    EXPECT_EQ(ZqInitprint(), ZQ_STATUS_NOT_DONE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no wait";
    EXPECT_EQ(ReadFileBytes("victim.txt"), Bytes({'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists("nowhere.txt"));
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
    std::filesystem::remove("cmd.dat");
  }
}

TEST_F(CaptureFilePortTest, AFifoWithAReaderReceivesNothing) {
  ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  std::filesystem::remove("cmd.dat");
  ASSERT_EQ(::mkfifo("cmd.dat", 0600), 0);
  // With a reader present even a nonblocking opening for writing succeeds, so the refusal has to
  // come from the file's type. O_NONBLOCK here lets the reading end open while there is no writer.
  const int reader = ::open("cmd.dat", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWritedata(data, 2), ZQ_STATUS_LINK_FAILED);
  uint8_t got[4];
  // 0 means that no writer holds the FIFO, -1 that one does but has sent nothing; both are
  // accepted.
  EXPECT_LE(::read(reader, got, sizeof got), 0) << "the FIFO got bytes";
  ::close(reader);
}

TEST_F(CaptureFilePortTest, TheOpeningReplacesAPlantedLinkInsteadOfFollowingIt) {
  { std::ofstream("victim.txt") << "keep"; }
  std::filesystem::create_symlink("victim.txt", "cmd.dat");
  ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK);
  const uint8_t data[] = {0x1B, 0x40};
  EXPECT_EQ(ZqWritedata(data, 2), 2);
  EXPECT_FALSE(std::filesystem::is_symlink("cmd.dat"));
  EXPECT_EQ(Capture(), Bytes({0x1B, 0x40}));
  EXPECT_EQ(ReadFileBytes("victim.txt"), Bytes({'k', 'e', 'e', 'p'}));
}

// What a write reports besides its result: the bytes that landed and why
// the rest did not.
TEST_F(CaptureFilePortTest, AWriteKeepsWhatLandedAndWhyNothingDid) {
  CaptureFilePort port((dir_.Path() / "capture.bin").string());
  ASSERT_EQ(port.Open(), 0);
  const uint8_t data[] = {0x1B, 0x40, 0x0A};
  EXPECT_EQ(port.Write(data, 3, 1000), 3);
  EXPECT_EQ(port.LastWriteSent(), 3);
  struct Case {
    const char* name;
    std::function<void()> plant;
    int error;
  };
  // ELOOP is what open gives for a link under O_NOFOLLOW. The FIFO needs a reader, since without
  // one a nonblocking opening for writing fails with ENXIO, not the EINVAL expected here.
  const Case cases[] = {
      {"a folder", [] { std::filesystem::create_directory("capture.bin"); }, EISDIR},
      {"a symbolic link", [] { std::filesystem::create_symlink("elsewhere", "capture.bin"); }, ELOOP},
      {"a FIFO with a reader", [] { ASSERT_EQ(::mkfifo("capture.bin", 0600), 0); }, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("capture.bin");
    c.plant();
    // Only the FIFO needs this reader. The link dangles, so for it the open gives -1, hence the
    // check before close.
    const int reader = ::open("capture.bin", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(port.Write(data, 3, 1000), -1);
    // Back from the 3 of the first write to 0: the count belongs to the latest write alone.
    EXPECT_EQ(port.LastWriteSent(), 0);
    EXPECT_EQ(port.LastError(), c.error);
    if (reader >= 0) ::close(reader);
    std::filesystem::remove("capture.bin");
  }
}

}  // namespace
}  // namespace pelcor::test
