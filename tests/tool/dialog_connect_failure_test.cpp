// A connect that cannot open its line tells the user and changes nothing.
#include <QTest>

#include "dialog_test_support.h"
#include "pelcor.h"
#include "support/temp_work_dir.h"

namespace zqravelo::test {
namespace {

// Each test makes the connect button fail on a line that cannot be opened, then checks two things:
// the message box caught during the click, and the dialog's state after it. ClickConnectOnCom3
// fills seen_, so it has to run before a test reads that field.
class DialogConnectFailure : public DialogTest {
 protected:
  // COM3 names a device that does not exist.
  pelcor::test::TempWorkDir work_;
  // Depends on work_ being declared first: members are built in declaration order, and this path
  // is made from work_.Path().
  ScopedEnv absentLine_{"PELCOR_COM3", (work_.Path() / "no-such-line").string()};

  void ClickConnectOnCom3() {
    List(1004)->setCurrentIndex(3);
    // Has to exist before the click, because the box is shown and recorded while Click is still
    // running.
    MessageBoxCatcher catcher;
    Click(1006);
    ASSERT_EQ(catcher.Seen().size(), 1u);
    seen_ = catcher.Seen().front();
  }

  void ExpectNothingChanged(const char* connectCaption) {
    EXPECT_FALSE(dialog_->IsConnected());
    EXPECT_FALSE(ZqIsDeviceOpen());
    EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8(connectCaption));
    for (const int id : {1007, 1033, 1052, 1054, 1016, 1009}) {
      EXPECT_FALSE(Widget(id)->isEnabled()) << id;
    }
    EXPECT_EQ(CaptionOfControl(1037), "status");
    EXPECT_EQ(List(1004)->currentIndex(), 3);
  }

  SeenMessageBox seen_;
};

TEST_F(DialogConnectFailure, ShowsAWarningInChinese) {
  ClickConnectOnCom3();
  EXPECT_EQ(seen_.title, "ZqRavelo");
  EXPECT_EQ(seen_.icon, QMessageBox::Warning);
  EXPECT_EQ(seen_.text,
            QString::fromUtf8("连接失败,请检查打印机是否连接或者端口是否被占用"));
  ASSERT_EQ(seen_.buttons.size(), 1);
  // Qt may put a mnemonic ampersand in a button's text, so "&OK" and "OK" both pass.
  EXPECT_EQ(QString(seen_.buttons.front()).remove('&'), "OK");
  ExpectNothingChanged("连接");
}

TEST_F(DialogConnectFailure, ShowsAWarningInEnglish) {
  Click(1032);
  ClickConnectOnCom3();
  EXPECT_EQ(seen_.title, "ZqRavelo");
  EXPECT_EQ(seen_.icon, QMessageBox::Warning);
  EXPECT_EQ(seen_.text,
            "Connection failed. Please check whether the printer is connected or whether the "
            "port is occupied");
  ExpectNothingChanged("Connect");
}

TEST_F(DialogConnectFailure, CanBeTriedAgain) {
  ClickConnectOnCom3();
  // The helper again requires exactly one box, so a second failure must warn just as the first
  // did.
  ClickConnectOnCom3();
  ExpectNothingChanged("连接");
}

}  // namespace
}  // namespace zqravelo::test
