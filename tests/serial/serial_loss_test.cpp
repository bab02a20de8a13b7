// A serial line that hangs up (an adapter unplugged; here a pseudo-terminal
// whose master closes): transfers fail at once instead of waiting in
// silence, and closing and opening again reaches the device the path names
// now.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "serial_test_support.h"
#include "support/pty_device.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far below the read time-outs and the write deadline (10 s and more) used
// here: what "at once" allows for.
constexpr long long kPromptMs = 500;

// Points `link` at `target` in one step, as udev renames a device's link.
void PointLink(const fs::path& link, const std::string& target) {
  const fs::path fresh = link.string() + ".new";
  fs::remove(fresh);
  fs::create_symlink(target, fresh);
  fs::rename(fresh, link);
}

TEST(SerialLossTest, AHungUpLineFailsEveryTransferAtOnceAfterWhatCameBefore) {
  PtyDevice printer;
  SerialPort port(printer.SlavePath(), 9600, 0);
  ASSERT_EQ(port.Open(), 0);
  printer.Send({0x16, 0x12});
  ASSERT_TRUE(WaitForBuffered(port.Comm(), 2, 2s));
  printer.CloseMaster();

  std::uint8_t buffer[8] = {};
  EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 5000), 2) << "what came first is still read";
  int read = 0;
  EXPECT_LT(MillisecondsOf([&] { read = port.ReadWithin(buffer, sizeof buffer, 5000); }), kPromptMs);
  EXPECT_EQ(read, -1);
  EXPECT_EQ(port.LastError(), EIO);
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 5000), -1);

  const Bytes job = {0x1B, 0x40, 'A'};
  int written = 0;
  EXPECT_LT(MillisecondsOf([&] { written = port.Write(job.data(), 3, 20000); }), kPromptMs);
  EXPECT_EQ(written, -1);
  EXPECT_EQ(port.LastWriteSent(), 0);
  EXPECT_EQ(port.LastError(), EIO);
  EXPECT_TRUE(port.IsOpen()) << "the port stays for its owner to close";
  EXPECT_TRUE(port.LineLost());
  EXPECT_LT(MillisecondsOf([&] { EXPECT_EQ(port.Close(), 0); }), kPromptMs);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.LineLost());
}

TEST(SerialLossTest, AHangUpDuringAWriteEndsItWithTheCountSent) {
  PtyDevice printer;  // reads nothing: the write backs up
  SerialPort port(printer.SlavePath(), 9600, 0);
  ASSERT_EQ(port.Open(), 0);
  const Bytes big = Pattern(1 << 20);
  std::thread hangUp([&] {
    std::this_thread::sleep_for(200ms);
    printer.CloseMaster();
  });
  int written = 0;
  const long long ms =
      MillisecondsOf([&] { written = port.Write(big.data(), static_cast<int>(big.size()), 20000); });
  hangUp.join();
  EXPECT_EQ(written, -1);
  EXPECT_LT(ms, 5000) << "ended by the hang-up, not by the deadline";
  EXPECT_EQ(port.LastError(), EIO);
  EXPECT_GE(port.LastWriteSent(), 0);
  EXPECT_LT(port.LastWriteSent(), static_cast<int>(big.size()));
}

// The adapter comes back as another device; its stable name (a symbolic
// link, as udev keeps under /dev/serial/by-id) now leads there.
TEST(SerialLossTest, OpeningAgainFollowsTheLinkToTheDeviceThatCameBack) {
  TempWorkDir dir;
  const fs::path link = dir.Path() / "printer-line";
  auto before = std::make_unique<PtyDevice>();
  PointLink(link, before->SlavePath());
  SerialPort port(link.string(), 9600, 0);
  ASSERT_EQ(port.Open(), 0);
  const Bytes first = {'1'};
  ASSERT_EQ(port.Write(first.data(), 1, 1000), 1);
  EXPECT_EQ(before->Receive(1, 2s), first);

  before->CloseMaster();
  std::uint8_t buffer[4];
  EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 5000), -1);
  EXPECT_EQ(port.Write(first.data(), 1, 1000), -1);
  ASSERT_EQ(port.Close(), 0);

  PtyDevice after;
  PointLink(link, after.SlavePath());
  ASSERT_EQ(port.Open(), 0);
  EXPECT_FALSE(port.LineLost());
  const Bytes second = {0x1B, 0x40};
  EXPECT_EQ(port.Write(second.data(), 2, 1000), 2);
  EXPECT_EQ(port.LastWriteSent(), 2);
  EXPECT_EQ(after.Receive(2, 2s), second);
  after.Send({0x16});
  ASSERT_EQ(port.ReadWithin(buffer, sizeof buffer, 2000), 1);
  EXPECT_EQ(buffer[0], 0x16);
  EXPECT_EQ(port.Close(), 0);
}

TEST(SerialLossTest, SilenceOnALiveLineIsNothingNotAFailure) {
  PtyDevice printer;
  SerialPort port(printer.SlavePath(), 9600, 0);
  ASSERT_EQ(port.Open(), 0);
  std::uint8_t buffer[4];
  long long ms = MillisecondsOf([&] { EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 150), 0); });
  EXPECT_GE(ms, 140);
  EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(port.LastError(), 0);
  EXPECT_FALSE(port.LineLost());
  printer.Send({0x12});
  EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 2000), 1);
}

}  // namespace
}  // namespace pelcor::test
