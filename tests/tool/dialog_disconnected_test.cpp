// While the dialog is disconnected its printer buttons send nothing: they are
// disabled, and their handlers test the connected flag before anything else.
// Only the code-page button, the code-page test and the version query leave
// that test to the library, which has no link to send on.
#include <QTest>
#include <set>

#include "pelcor.h"
#include "printer_dialog_fixture.h"
#include "template/dialog_template.h"

namespace zqravelo::test {
namespace {

// Connection, status and language are not printer buttons; the companion
// buttons work while disconnected.
const std::set<int> kNotPrinterButtons = {1006, 1032, 1033, 1030, 1031};
// Handlers that reach the library whatever the flag says.
const std::set<int> kLeftToTheLibrary = {1039, 1040, 1054};

class DialogDisconnected : public DialogOnPrinter {
 protected:
  void SetUp() override {
    DialogOnPrinter::SetUp();
    Printer().SetIdentityReplies(HexBytes({0x56, 0x31, 0x00}), HexBytes({0x5F, 0x41, 0x00}));
    dialog_->SetPictureChooser([this](QWidget*) {
      ++pictureAsked_;
      return QString();
    });
  }

  // Clicks every printer button in `ids` and runs its handler directly too,
  // as if the click had reached it anyway.
  void PressAll(const std::set<int>& skip) {
    for (const ControlTemplate& control : DialogControls()) {
      if (control.onClick == nullptr) continue;
      if (kNotPrinterButtons.contains(control.id) || skip.contains(control.id)) continue;
      EXPECT_FALSE(Widget(control.id)->isEnabled()) << control.id;
      Click(control.id);
      (dialog_.get()->*control.onClick)();
    }
  }

  int pictureAsked_ = 0;
};

TEST_F(DialogDisconnected, NoPrinterButtonSendsAnything) {
  MessageBoxCatcher catcher;
  PressAll({});
  ExpectNothingReceived();
  EXPECT_TRUE(catcher.Seen().empty());
  EXPECT_EQ(pictureAsked_, 0);
  EXPECT_EQ(CaptionOfControl(1055), "version");
  ExpectDisconnected("连接");
}

// The library's link open behind the dialog's back: a handler that skipped
// its test of the connected flag would reach the printer.
TEST_F(DialogDisconnected, HandlersTestTheConnectedFlagFirst) {
  ASSERT_EQ(ZqOpenDevice(3, 38400, 1), ZQ_STATUS_OK);
  MessageBoxCatcher catcher;
  PressAll(kLeftToTheLibrary);
  ExpectNothingReceived();
  EXPECT_EQ(pictureAsked_, 0);
  EXPECT_TRUE(catcher.Seen().empty());
  EXPECT_FALSE(dialog_->IsConnected());
  EXPECT_TRUE(ZqIsDeviceOpen());  // restart and factory reset did not disconnect
}

TEST_F(DialogDisconnected, CodePageAndVersionHandlersLeaveTheTestToTheLibrary) {
  ASSERT_EQ(ZqOpenDevice(3, 38400, 1), ZQ_STATUS_OK);
  dialog_->OnSetCodePage();
  EXPECT_EQ(ReceivedWhenQuiet(5), HexBytes({0x1C, 0x2E, 0x1B, 0x74, 0x00}));
  Printer().ClearReceived();
  dialog_->OnTestCodePage();
  EXPECT_EQ(ReceivedWhenQuiet(257).size(), 257u);
  Printer().ClearReceived();
  dialog_->OnGetVersion();
  EXPECT_EQ(ReceivedWhenQuiet(10),
            HexBytes({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x06, 0x1D, 0x49, 0x43}));
  EXPECT_EQ(CaptionOfControl(1055), "_A\nV1");
}

}  // namespace
}  // namespace zqravelo::test
