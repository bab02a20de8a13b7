// Connecting, disconnecting and the status label against a printer
// simulator on a pseudo-terminal that the library opens as COM3.
#include <termios.h>

#include <QTest>
#include <cstdio>
#include <optional>
#include <ostream>
#include <utility>
#include <set>

#include "dialog_test_support.h"
#include "pelcor.h"
#include "support/printer_simulator.h"
#include "support/simulated_com_line.h"
#include "template/dialog_template.h"

namespace zqravelo::test {
namespace {

using pelcor::test::PrinterSimulator;

// Three requests of three bytes, 10 04 n with n = 1, 2 and 4. Tests compare the received bytes
// with this whole sequence, so the order of the requests counts as well.
const std::vector<std::uint8_t> kThreeStatusRequests = {0x10, 0x04, 0x01, 0x10, 0x04,
                                                        0x02, 0x10, 0x04, 0x04};

// Joins the dialog to a simulated printer behind COM3. A test usually connects through the
// widgets, sets the simulator's status bytes, clicks 1033, and then checks both the bytes that
// arrived and the text in label 1037.
class DialogLink : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The line must be in place before a test clicks connect, since that click is what opens COM3.
    comLine_ = std::make_unique<pelcor::test::SimulatedComLine>(3);
  }

  void TearDown() override {
    // The reverse of SetUp: the base class finishes while the simulated line still exists, and the
    // line goes last.
    DialogTest::TearDown();
    comLine_.reset();
  }

  // Picks "COM3" and a speed in the lists and clicks the connect button.
  void ConnectCom3(int baudPosition = 4) {
    // The position in the port list is the port number, so 3 selects COM3.
    List(1004)->setCurrentIndex(3);
    List(1005)->setCurrentIndex(baudPosition);
    MessageBoxCatcher catcher;
    Click(1006);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(catcher.Seen().empty()) << catcher.Seen().front().text.toStdString();
    ASSERT_TRUE(dialog_->IsConnected());
  }

  void SetStatuses(std::optional<std::uint8_t> s1, std::optional<std::uint8_t> s2,
                   std::optional<std::uint8_t> s4) {
    // An empty optional means that the simulator leaves that request unanswered, which differs
    // from answering 0x00.
    Simulator().SetStatus(1, s1);
    Simulator().SetStatus(2, s2);
    Simulator().SetStatus(4, s4);
  }

  void ExpectLinkControlsEnabled(bool enabled) {
    for (const int id : LinkDependentControls()) {
      EXPECT_EQ(Widget(id)->isEnabled(), enabled) << id;
    }
    // These stay usable in both states: the lists, the connect and language buttons, the companion
    // buttons and the command box.
    for (const int id : {1004, 1005, 1006, 1026, 1028, 1030, 1031, 1032, 1034, 1036, 1051}) {
      EXPECT_TRUE(Widget(id)->isEnabled()) << id;
    }
  }

  PrinterSimulator& Simulator() { return comLine_->Printer(); }
  std::unique_ptr<pelcor::test::SimulatedComLine> comLine_;
};

TEST_F(DialogLink, ConnectOpensTheChosenLineAtTheChosenSpeed) {
  ConnectCom3(2);  // "9600"
  EXPECT_TRUE(ZqIsDeviceOpen());
  EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8("断开"));
  ExpectLinkControlsEnabled(true);
  termios settings{};
  // Terminal settings belong to the pseudo-terminal and not to one descriptor, so the simulator's
  // slave descriptor shows the speed the library set through its own.
  ASSERT_EQ(::tcgetattr(Simulator().Terminal().SlaveFd(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

TEST_F(DialogLink, ConnectUsesTheSpeedOfTheBaudList) {
  ConnectCom3(6);  // "115200"
  termios settings{};
  ASSERT_EQ(::tcgetattr(Simulator().Terminal().SlaveFd(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B115200));
}

TEST_F(DialogLink, SecondClickDisconnects) {
  ConnectCom3();
  Click(1006);
  EXPECT_FALSE(dialog_->IsConnected());
  EXPECT_FALSE(ZqIsDeviceOpen());
  EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8("连接"));
  ExpectLinkControlsEnabled(false);
}

// The caption of 1006 depends on both link and language. The clicks walk through all four
// combinations: connected English, connected Chinese, disconnected Chinese, disconnected English.
TEST_F(DialogLink, ConnectedEnglishButtonSwitchesToChinese) {
  Click(1032);
  ConnectCom3();
  EXPECT_EQ(CaptionOfControl(1006), "Disconnect");
  Click(1032);
  EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8("断开"));
  Click(1006);
  EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8("连接"));
  Click(1032);
  EXPECT_EQ(CaptionOfControl(1006), "Connect");
}

TEST_F(DialogLink, PortListPositionIsThePortNumber) {
  // "LPT2" is position 12 and opens the second parallel line.
  ScopedEnv lpt2("PELCOR_LPT2", Simulator().DevicePath());
  List(1004)->setCurrentIndex(12);
  MessageBoxCatcher catcher;
  Click(1006);
  ASSERT_TRUE(catcher.Seen().empty());
  ASSERT_TRUE(dialog_->IsConnected());
  SetStatuses(0x00, 0x00, 0x0C);
  Click(1033);
  // Received is not cleared after connecting here, so the comparison also requires that connecting
  // itself sends nothing.
  EXPECT_EQ(Simulator().Received(), kThreeStatusRequests);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8("打印机纸少"));
}

TEST_F(DialogLink, EscapeEndsTheDialogAndLeavesTheLinkOpen) {
  ConnectCom3();
  // The port list does not use Escape while it is closed, so the key passes up to the dialog,
  // which ends on it.
  QTest::keyClick(Widget(1004), Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  // Destroying the dialog, and not just hiding it, shows that its destructor leaves the link open
  // too.
  dialog_.reset();
  // Closing the link is the library's business when it is unloaded.
  EXPECT_TRUE(ZqIsDeviceOpen());
}

TEST_F(DialogLink, DisconnectedStatusButtonSendsNothing) {
  EXPECT_FALSE(Widget(1033)->isEnabled());
  Click(1033);
  // A click on a disabled button never reaches the handler, so the handler is called directly to
  // test its own check.
  dialog_->OnCheckStatus();  // even when the handler runs anyway
  // Bytes would arrive with a delay; without the wait, the empty check could pass too early.
  QTest::qWait(100);
  EXPECT_TRUE(Simulator().Received().empty());
  EXPECT_EQ(CaptionOfControl(1037), "status");
}

// One set of answers to requests 1, 2 and 4 with the label text expected in both languages. An
// empty optional stands for a request without an answer.
struct StatusCase {
  std::optional<std::uint8_t> s1;
  std::optional<std::uint8_t> s2;
  std::optional<std::uint8_t> s4;
  const char* chinese;  // nullptr: the label keeps its text
  const char* english;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
  const char* separator = "";
  // The first element names std::pair so that the list's element type can be deduced; the other
  // two are converted to it.
  for (const auto& [name, value] : {std::pair{"s1", c.s1}, {"s2", c.s2}, {"s4", c.s4}}) {
    *out << separator << name << ' ';
    // Tests whether a value is present, not whether it is nonzero: a status of 0x00 prints as
    // "0x00", not as "silent".
    if (value) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(*value));
      *out << text;
    } else {
      *out << "silent";
    }
    separator = " ";
  }
}

class DialogStatus : public DialogLink, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DialogStatus, ShowsTheTextForTheBytesInChinese) {
  const StatusCase& c = GetParam();
  ConnectCom3();
  SetStatuses(c.s1, c.s2, c.s4);
  // Limits the comparison below to the bytes caused by the status click.
  Simulator().ClearReceived();
  Click(1033);
  EXPECT_EQ(Simulator().Received(), kThreeStatusRequests);
  // A null text expects "status", the label's starting text, because no earlier check has changed
  // it in this test.
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8(c.chinese ? c.chinese : "status"));
}

TEST_P(DialogStatus, ShowsTheTextForTheBytesInEnglish) {
  const StatusCase& c = GetParam();
  Click(1032);
  ConnectCom3();
  SetStatuses(c.s1, c.s2, c.s4);
  Simulator().ClearReceived();
  Click(1033);
  EXPECT_EQ(Simulator().Received(), kThreeStatusRequests);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8(c.english ? c.english : "status"));
}

// The rows also fix which cause wins. With 08 04 60 both the cover and the paper values are set,
// and "Paper end" is expected; with 08 04 00 the cover text appears. A single missing answer, as
// in 00 00 and silence, is enough for "not responding".
INSTANTIATE_TEST_SUITE_P(
    Bytes, DialogStatus,
    ::testing::Values(
        StatusCase{0x00, 0x00, 0x00, "打印机正常", "Paper OK"},
        StatusCase{0x00, 0x00, 0x0C, "打印机纸少", "Paper low"},
        StatusCase{0x08, 0x00, 0x60, "打印机纸用完了", "Paper end"},
        StatusCase{0x08, 0x04, 0x60, "打印机纸用完了", "Paper end"},
        StatusCase{0x08, 0x04, 0x00, "打印机开盖", "Printer cover opening"},
        StatusCase{0x08, 0x00, 0x00, nullptr, nullptr},
        // No answer to one query, or to all three.
        StatusCase{0x00, 0x00, std::nullopt, "打印机无响应", "Printer not responding"},
        StatusCase{std::nullopt, std::nullopt, std::nullopt, "打印机无响应",
                   "Printer not responding"}));

TEST_F(DialogLink, SilentPrinterIsReportedAsNotResponding) {
  ConnectCom3();
  Simulator().SetSilent(true);
  Simulator().ClearReceived();
  Click(1033);
  // All three requests are expected although none is answered, so the check must not stop at the
  // first silence.
  EXPECT_EQ(Simulator().Received(), kThreeStatusRequests);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8("打印机无响应"));
}

TEST_F(DialogLink, StatusTextKeepsItsLanguageUntilTheNextCheck) {
  ConnectCom3();
  SetStatuses(0x00, 0x00, 0x0C);
  Click(1033);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8("打印机纸少"));
  Click(1032);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8("打印机纸少"));
  Click(1033);
  EXPECT_EQ(CaptionOfControl(1037), "Paper low");
  Click(1006);  // a disconnect leaves the label alone too
  EXPECT_EQ(CaptionOfControl(1037), "Paper low");
}

// The table covers this case from the starting text; here the label already holds the cover
// message, which must survive the bytes 08 00 00.
TEST_F(DialogLink, OffLineForAnotherCauseKeepsTheLastText) {
  ConnectCom3();
  SetStatuses(0x08, 0x04, 0x00);
  Click(1033);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8("打印机开盖"));
  SetStatuses(0x08, 0x00, 0x00);
  Click(1033);
  EXPECT_EQ(CaptionOfControl(1037), QString::fromUtf8("打印机开盖"));
}

}  // namespace
}  // namespace zqravelo::test
