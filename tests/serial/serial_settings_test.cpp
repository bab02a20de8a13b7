// The settings a COM line gets when it opens, read back from the line itself.
#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstring>

#include "link/process_link.h"
#include "link/serial_settings.h"
#include "pelcor.h"
#include "serial_test_support.h"
#include "support/core/scripted_port.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

constexpr tcflag_t kSoftwareFlow = IXON | IXOFF;

class SerialSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  int Slave() const { return sim_.Terminal().SlaveFd(); }
  termios LineNow() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(Slave(), &t), 0);
    return t;
  }
  // A line as some other program might have left it: cooked, two stop bits,
  // 1200 bits/s, with the given flow-control flags. (A pty keeps neither
  // parity nor a character size other than 8, so those cannot be shown.)
  termios SetPreviousSettings(tcflag_t inputFlow, tcflag_t controlFlow) {
    termios t = LineNow();
    t.c_iflag = ICRNL | inputFlow;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = static_cast<tcflag_t>((t.c_cflag & ~static_cast<tcflag_t>(CRTSCTS | PARENB)) | CSTOPB |
                                      CREAD | controlFlow);
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_cc[VSTART] = 0x01;
    t.c_cc[VSTOP] = 0x02;
    ::cfsetspeed(&t, B1200);
    EXPECT_EQ(::tcsetattr(Slave(), TCSANOW, &t), 0) << std::strerror(errno);
    const termios now = LineNow();
    EXPECT_NE(now.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(now.c_cflag & CRTSCTS, controlFlow);
    return now;
  }

  SimulatedComLine line_{kSimulatedCom};
  PrinterSimulator& sim_ = line_.Printer();
};

struct SettingsCase {
  int speed;
  int flowMode;
  tcflag_t previousInputFlow;
  tcflag_t previousControlFlow;
  speed_t expectedSpeed;
  tcflag_t expectedInputFlow;
  bool expectedRtsCts;
};

TEST_F(SerialSettingsTest, SpeedRaw8N1AndFlowControlByMode) {
  const SettingsCase table[] = {
      // no flow control: everything off, whatever the line had
      {9600, 0, kSoftwareFlow, CRTSCTS, B9600, 0, false},
      {2400, 7, kSoftwareFlow, CRTSCTS, B2400, 0, false},
      // DSR/DTR: the line's own RTS/CTS and XON/XOFF settings stay
      {57600, 1, kSoftwareFlow, CRTSCTS, B57600, kSoftwareFlow, true},
      {4800, 1, 0, 0, B4800, 0, false},
      // RTS/CTS on; software flow as the line had it
      {115200, 2, 0, 0, B115200, 0, true},
      {38400, 2, IXON, 0, B38400, IXON, true},
      // XON/XOFF both ways; hardware flow as the line had it
      {19200, 3, 0, 0, B19200, kSoftwareFlow, false},
      {9600, 3, 0, CRTSCTS, B9600, kSoftwareFlow, true},
  };
  for (const SettingsCase& c : table) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " mode " << c.flowMode
                                      << " previous iflag " << c.previousInputFlow);
    SetPreviousSettings(c.previousInputFlow, c.previousControlFlow);
    ASSERT_EQ(ZqOpenDevice(kSimulatedCom, c.speed, c.flowMode), ZQ_STATUS_OK);
    const termios t = LineNow();
    EXPECT_EQ(::cfgetispeed(&t), c.expectedSpeed);
    EXPECT_EQ(::cfgetospeed(&t), c.expectedSpeed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP | INLCR), 0u);
    EXPECT_EQ(t.c_iflag & (kSoftwareFlow | IXANY), c.expectedInputFlow);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.expectedRtsCts);
    if (c.flowMode == 3) {
      EXPECT_EQ(t.c_cc[VSTART], 0x11);
      EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    }
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

// Everything the printer has sent so far, read through the export until
// `count` bytes came or a read found nothing.
Bytes ReadThroughExport(std::size_t count) {
  Bytes got;
  std::uint8_t chunk[16];
  while (got.size() < count) {
    const int n = ZqReaddata(chunk, sizeof chunk);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

TEST_F(SerialSettingsTest, UnknownSpeedLeavesSpeedAndFlowButMakesTheLineRaw) {
  // Line ends, a carriage return and printable bytes: text mode would add
  // 0D before 0A on the way out, turn 0D into 0A and echo on the way in,
  // and hold input back until a line end.
  const Bytes toPrinter = {0x41, 0x0A, 0x42, 0x0D, 0x43};
  const Bytes fromPrinter = {0x41, 0x0D, 0x0A, 0x42};
  // 13 is the raw value of B9600: it must not be taken for 9600.
  for (int speed : {0, 12345, 13, 100000}) {
    SCOPED_TRACE(speed);
    const termios before = SetPreviousSettings(IXON, 0);
    ASSERT_NE(before.c_lflag & (ICANON | ECHO), 0u);
    sim_.ClearReceived();
    // Flow mode 3 is asked for, but without a speed the flow settings stay.
    ASSERT_EQ(ZqOpenDevice(kSimulatedCom, speed, 3), ZQ_STATUS_OK);
    const termios after = LineNow();
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B1200));
    EXPECT_EQ(::cfgetispeed(&after), static_cast<speed_t>(B1200));
    EXPECT_EQ(after.c_iflag & (kSoftwareFlow | IXANY), static_cast<tcflag_t>(IXON));
    EXPECT_EQ(after.c_cflag & CRTSCTS, before.c_cflag & CRTSCTS);
    EXPECT_EQ(after.c_cc[VSTART], before.c_cc[VSTART]);
    EXPECT_EQ(after.c_cc[VSTOP], before.c_cc[VSTOP]);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);

    EXPECT_EQ(ZqWritedata(toPrinter.data(), static_cast<int>(toPrinter.size())),
              static_cast<int>(toPrinter.size()));
    ASSERT_TRUE(sim_.WaitForReceived(toPrinter.size(), 2s));
    sim_.Send(fromPrinter);
    EXPECT_EQ(ReadThroughExport(fromPrinter.size()), fromPrinter);
    // Nothing came back as an echo, and nothing was added on the way out.
    EXPECT_FALSE(sim_.WaitForReceived(toPrinter.size() + 1, 200ms));
    EXPECT_EQ(sim_.Received(), toPrinter);
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

TEST(SpeedConstantTest, OnlyExactStandardSpeeds) {
  EXPECT_EQ(SpeedConstant(2400), static_cast<speed_t>(B2400));
  EXPECT_EQ(SpeedConstant(115200), static_cast<speed_t>(B115200));
  EXPECT_EQ(SpeedConstant(921600), static_cast<speed_t>(B921600));
  for (int refused : {0, -9600, 13, 9601, 14400}) {
    EXPECT_EQ(SpeedConstant(refused), std::nullopt) << refused;
  }
}

TEST(ModemLinesTest, DtrHeldForDsrFlowRtsForHardwareFlowBothDroppedWithout) {
  EXPECT_EQ(ModemLinesFor(1).raise, TIOCM_DTR);
  EXPECT_EQ(ModemLinesFor(2).raise, TIOCM_RTS);
  EXPECT_EQ(ModemLinesFor(3).raise | ModemLinesFor(3).drop, 0);
  for (int none : {0, 7, -1}) {
    EXPECT_EQ(ModemLinesFor(none).drop, TIOCM_DTR | TIOCM_RTS) << none;
    EXPECT_EQ(ModemLinesFor(none).raise, 0) << none;
  }
}

}  // namespace
}  // namespace pelcor::test
