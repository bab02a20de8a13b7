// Opening the link from positions of the port and speed lists, against the
// printer simulator standing in for the line that a position names.
#include "actions/printer_link.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <deque>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/printer_simulator.h"
#include "support/scoped_env.h"
#include "support/temp_work_dir.h"

namespace zqravelo::actions {
namespace {

// Every COM and LPT line points at a missing device in a temporary folder,
// but for the one named, which is the simulator: only a position that
// really means that line can open. The link is closed afterwards.
class OnlyOneLineAnswers {
 public:
  explicit OnlyOneLineAnswers(const std::string& answering) {
    const std::string absent = (folder_.Path() / "absent").string();
    for (const char* name : PortNames()) {
      if (std::string(name) == "USB") continue;
      const bool isIt = answering == name;
      variables_.emplace_back(std::string("PELCOR_") + name, isIt ? printer_.DevicePath() : absent);
    }
  }
  ~OnlyOneLineAnswers() {
    ZqCloseDevice();
  }
  OnlyOneLineAnswers(const OnlyOneLineAnswers&) = delete;
  OnlyOneLineAnswers& operator=(const OnlyOneLineAnswers&) = delete;

  pelcor::test::PrinterSimulator& Printer() { return printer_; }

 private:
  pelcor::test::TempWorkDir folder_;  // also takes a capture file, should one be opened
  pelcor::test::PrinterSimulator printer_;
  std::deque<pelcor::test::ScopedEnv> variables_;  // set while the object lives
};

TEST(PrinterLink, EachPortPositionOpensTheLineItsNameShows) {
  const auto names = PortNames();
  for (int position = 0; position < static_cast<int>(names.size()); ++position) {
    const std::string name = names[static_cast<std::size_t>(position)];
    if (name == "USB") continue;  // no USB printer here
    OnlyOneLineAnswers line(name);
    EXPECT_EQ(OpenPrinterLink(position, kDefaultSpeedPosition), ZQ_STATUS_OK) << name;
    EXPECT_TRUE(ZqIsDeviceOpen()) << name;
  }
}

TEST(PrinterLink, OpensAtTheSpeedOfTheChosenPosition) {
  const speed_t expected[] = {B2400, B4800, B9600, B19200, B38400, B57600, B115200};
  ASSERT_EQ(LineSpeeds().size(), std::size(expected));
  OnlyOneLineAnswers com3("COM3");
  for (int position = 0; position < static_cast<int>(std::size(expected)); ++position) {
    ASSERT_EQ(OpenPrinterLink(3, position), ZQ_STATUS_OK) << position;
    termios settings{};
    ASSERT_EQ(::tcgetattr(com3.Printer().Terminal().SlaveFd(), &settings), 0);
    EXPECT_EQ(::cfgetospeed(&settings), expected[position]) << LineSpeeds()[position];
    ZqCloseDevice();
  }
}

TEST(PrinterLink, PositionsThatNameNoEntryOpenNothing) {
  struct Case {
    int port;
    int speed;
  };
  // -1 is what an empty list answers; 13 would be the capture port, 7 one
  // past the fastest speed.
  const Case cases[] = {{-1, 4}, {13, 4}, {3, -1}, {3, 7}};
  OnlyOneLineAnswers com3("COM3");
  for (const Case& c : cases) {
    EXPECT_EQ(OpenPrinterLink(c.port, c.speed), ZQ_STATUS_INVALID_ARGUMENT)
        << c.port << ", " << c.speed;
    EXPECT_FALSE(ZqIsDeviceOpen()) << c.port << ", " << c.speed;
    ZqCloseDevice();
  }
}

}  // namespace
}  // namespace zqravelo::actions
