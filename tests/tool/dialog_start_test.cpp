// The dialog as it opens, its layout, its keyboard and its command box.
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "dialog_test_support.h"
#include "template/dialog_font.h"
#include "widgets/multi_line_button.h"

namespace zqravelo::test {
namespace {

// Checks the dialog without a printer: its opening state, list contents, geometry, window flags,
// icon, focus, keys and command box, and then the function that breaks long button captions.
// Controls are looked up by numeric id, and the tests compare what a user would see or drive them
// with simulated keys. Most tests only read the freshly opened dialog; those that press keys or
// change a selection go on to check what that did to the dialog or to other controls. The caption
// tests need no dialog, only a font and a width.
const std::set<int> kAlwaysEnabled = {1004, 1005, 1006, 1026, 1028, 1030,
                                      1031, 1032, 1034, 1036, 1051};

// Converts from UTF-8, so captions in any script can be listed. Comparing whole lists checks
// entries, order and count in one step.
QStringList Texts(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

using DialogStart = DialogTest;

TEST_F(DialogStart, OpensDisconnectedInChineseWithDip) {
  EXPECT_FALSE(dialog_->IsConnected());
  EXPECT_FALSE(dialog_->IsEnglish());
  EXPECT_TRUE(dialog_->IsDipMode());
  EXPECT_EQ(dialog_->windowTitle(), "Ravelo");
  EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8("连接"));
  // The button names the language a click switches to, not the current one, so a Chinese dialog
  // shows "English".
  EXPECT_EQ(CaptionOfControl(1032), "English");
  EXPECT_EQ(CaptionOfControl(1037), "status");
  EXPECT_EQ(CaptionOfControl(1055), "version");
  EXPECT_EQ(CaptionOfControl(1038), "CodePage:");
  EXPECT_EQ(CaptionOfControl(1048),
            QString::fromUtf8("DIP表示带软拨码的机器,设置后需要重启打印机生效;\n"
                              "COMMAND表示不带拨码的机器,用指令设置"));
}

TEST_F(DialogStart, OnlyTheLinkFreeControlsAreEnabled) {
  // Direct children only, because combo boxes and text edits contain child widgets of their own
  // that have no id.
  const auto interactive = dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  int buttons = 0;
  for (QWidget* control : interactive) {
    // Skips the three characters in front of the number in the object name. A name without a
    // number gives 0, which is not in the set, so such a control would be expected to be disabled.
    const int id = control->objectName().mid(3).toInt();
    if (qobject_cast<QLabel*>(control) || qobject_cast<QGroupBox*>(control)) continue;
    if (qobject_cast<QAbstractButton*>(control)) ++buttons;
    // Works both ways: a control outside the set that is enabled fails just like one inside it
    // that is disabled.
    EXPECT_EQ(control->isEnabled(), kAlwaysEnabled.contains(id)) << control->objectName().toStdString();
  }
  // Keeps the loop from passing merely because buttons are missing.
  EXPECT_EQ(buttons, 36);
}

TEST_F(DialogStart, ListsHoldTheirEntriesInInsertionOrder) {
  EXPECT_EQ(EntriesOf(List(1004)), Texts({"USB", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                          "COM7", "COM8", "COM9", "COM10", "LPT1", "LPT2"}));
  EXPECT_EQ(List(1004)->currentIndex(), 0);
  EXPECT_EQ(EntriesOf(List(1005)),
            Texts({"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
  EXPECT_EQ(List(1005)->currentText(), "38400");
  EXPECT_EQ(EntriesOf(List(1028)), Texts({"1", "2", "3", "4"}));
  EXPECT_EQ(List(1028)->currentIndex(), 0);
  EXPECT_EQ(EntriesOf(List(1034)), Texts({"DIP", "COMMAND"}));
  EXPECT_EQ(List(1034)->currentIndex(), 0);
  EXPECT_EQ(EntriesOf(List(1026)), Texts({"9600", "19200", "38400", "115200"}));
  // Position 2 is 38400, the rate the connection list also starts on, though there it stands at
  // position 4.
  EXPECT_EQ(List(1026)->currentIndex(), 2);
  for (const int id : {1004, 1005, 1026, 1028, 1034, 1036}) {
    EXPECT_FALSE(List(id)->isEditable()) << id;
  }
}

// The "none" entries fill positions 11 to 15, 26 and 33 to 49, 23 in all, leaving 70 named ones.
// They keep each named entry at the position its label starts with. Removing one would shift the
// later entries, and the code-page button sends the position as the table number.
TEST_F(DialogStart, CodePageListHas93EntriesWithNoneInTheGaps) {
  const QStringList entries = EntriesOf(List(1036));
  // Fatal on purpose, since the lines below index up to position 92.
  ASSERT_EQ(entries.size(), 93);
  EXPECT_EQ(List(1036)->currentIndex(), 0);
  EXPECT_EQ(entries[0], "0:PC437(IBM437)-OEM United States");
  EXPECT_EQ(entries[9], "9:Ease Europe");
  EXPECT_EQ(entries[27], "27:Vietram");
  EXPECT_EQ(entries[50], "50:PC437(IBM437)-OEM United States");
  EXPECT_EQ(entries[51], "51:Katakana");
  EXPECT_EQ(entries[1], "1:katakana");
  for (int position = 0; position < 93; ++position) {
    const bool gap = (position >= 11 && position <= 15) || position == 26 ||
                     (position >= 33 && position <= 49);
    if (gap) {
      EXPECT_EQ(entries[position], "none") << position;
    } else {
      EXPECT_TRUE(entries[position].startsWith(QString::number(position) + ":")) << position;
    }
  }
}

// Uses key presses because QComboBox emits activated for a user's choice but not for
// setCurrentIndex. The rate is moved off its default before each switch, so finding 38400
// afterwards proves that the refill selected it.
TEST_F(DialogStart, PrinterTypeChoiceRebuildsTheSettingsBaudList) {
  QComboBox* type = List(1034);
  QComboBox* bauds = List(1026);
  type->setFocus();
  bauds->setCurrentIndex(0);
  QTest::keyClick(type, Qt::Key_Down);  // the user picks "COMMAND"
  EXPECT_EQ(type->currentText(), "COMMAND");
  EXPECT_FALSE(dialog_->IsDipMode());
  EXPECT_EQ(EntriesOf(bauds), Texts({"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
  EXPECT_EQ(bauds->currentText(), "38400");

  // Position 6 does not exist in the four-entry DIP list, so the old position cannot simply be
  // carried over.
  bauds->setCurrentIndex(6);
  QTest::keyClick(type, Qt::Key_Up);  // back to "DIP"
  EXPECT_TRUE(dialog_->IsDipMode());
  EXPECT_EQ(EntriesOf(bauds), Texts({"9600", "19200", "38400", "115200"}));
  EXPECT_EQ(bauds->currentText(), "38400");
}

TEST_F(DialogStart, PlacesControlsInDialogUnitsOfTheDialogFont) {
  const QFontMetrics metrics(dialog_->font());
  // Mean width of the 52 letters, rounded to nearest by adding half of 52 first: an advance of 390
  // gives 416 / 52 = 8.
  const int average =
      (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
  const int height = metrics.height();
  ASSERT_GT(average, 0);
  // Computes units * base / divisor rounded to nearest, halves upwards. 19 units at base 6 and
  // divisor 4 are 28.5, and (19 * 6 * 2 + 4) / 8 gives 29. Horizontal units are quarters of the
  // average width, vertical ones eighths of the height.
  auto px = [](int units, int base, int divisor) {
    return static_cast<int>((static_cast<long long>(units) * base * 2 + divisor) / (2 * divisor));
  };
  const QRect connect = Widget(1006)->geometry();
  EXPECT_EQ(connect, QRect(px(19, average, 4), px(65, height, 8), px(68, average, 4),
                           px(25, height, 8)));
  const QRect group = Widget(1013)->geometry();
  EXPECT_EQ(group, QRect(px(8, average, 4), px(103, height, 8), px(410, average, 4),
                         px(186, height, 8)));
  const QRect edit = Widget(1051)->geometry();
  EXPECT_EQ(edit, QRect(px(15, average, 4), px(309, height, 8), px(154, average, 4),
                        px(83, height, 8)));
  // A list keeps its place and width; closed it is only as tall as a row.
  const QRect codePages = Widget(1036)->geometry();
  EXPECT_EQ(codePages.topLeft(), QPoint(px(77, average, 4), px(224, height, 8)));
  EXPECT_EQ(codePages.width(), px(315, average, 4));
  EXPECT_LT(codePages.height(), px(74, height, 8));
  EXPECT_EQ(dialog_->size(), QSize(px(425, average, 4), px(437, height, 8)));
}

TEST_F(DialogStart, DialogFontShowsChinese) {
  const QFontMetrics metrics(dialog_->font());
  // Each of these characters fits in one UTF-16 unit, so testing them one QChar at a time is
  // enough.
  for (const char16_t ch : std::u16string(u"连接打印机端口波特率")) {
    EXPECT_TRUE(metrics.inFont(QChar(ch))) << static_cast<int>(ch);
  }
  EXPECT_EQ(dialog_->font().pointSize(), 9);
}

TEST_F(DialogStart, ControlsDoNotOverlapOneAnother) {
  std::vector<QWidget*> controls;
  for (QWidget* w : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Group boxes are left out because they surround other controls and would overlap them by
    // design.
    if (!qobject_cast<QGroupBox*>(w)) controls.push_back(w);
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_TRUE(dialog_->rect().contains(controls[i]->geometry()))
        << controls[i]->objectName().toStdString();
    // Starting at i + 1 compares each pair once and no control with itself. Rectangles that merely
    // adjoin do not intersect in Qt.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " and "
          << controls[j]->objectName().toStdString();
    }
  }
}

TEST_F(DialogStart, ClicksReachButtonsInsideGroupBoxes) {
  // Button 1007 comes before its group box 1008 in the template; the frame
  // must not catch the click.
  const QPoint centre = Widget(1032)->geometry().center();
  EXPECT_EQ(dialog_->childAt(centre), Widget(1032));
  const QPoint inGroup = Widget(1007)->geometry().center();
  // childAt returns the topmost visible child at a point, so a frame stacked above the button
  // would be returned in its place.
  EXPECT_EQ(dialog_->childAt(inGroup), Widget(1007));
}

TEST_F(DialogStart, WindowCanBeMinimisedAndResizedButNotMaximised) {
  const Qt::WindowFlags flags = dialog_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  // Equal minimum and maximum sizes would pin the window to one size.
  EXPECT_NE(dialog_->minimumSize(), dialog_->maximumSize());
  // Resizing moves nothing.
  const QRect before = Widget(1032)->geometry();
  dialog_->resize(dialog_->size() + QSize(120, 80));
  // Lets pending resize and layout events run, so that a control moved by them would be noticed.
  QApplication::processEvents();
  EXPECT_EQ(Widget(1032)->geometry(), before);
}

TEST_F(DialogStart, WindowIconComesInEverySize) {
  const QIcon icon = dialog_->windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : {16, 24, 32, 48, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
  const QImage small = icon.pixmap(QSize(16, 16)).toImage();
  EXPECT_NE(small.pixelColor(8, 12).alpha(), 0);  // the body is drawn
  EXPECT_EQ(small.pixelColor(0, 0).alpha(), 0);   // the corner is clear
}

// QPushButton turns autoDefault on by itself inside a QDialog, so it has to be switched off for
// each button. Otherwise Enter on a list could press a button instead of ending the dialog.
TEST_F(DialogStart, NoButtonIsADefaultButton) {
  for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
  }
}

// The expected captions hold no line break, so wrapping done for display must not show in the
// caption read back.
TEST_F(DialogStart, MultiLineButtonsKeepTheirCaptionText) {
  EXPECT_EQ(CaptionOfControl(1030), QString::fromUtf8("打开黑标设置工具"));
  EXPECT_EQ(CaptionOfControl(1009), QString::fromUtf8("打印标签60*40"));
  EXPECT_EQ(CaptionOfControl(1046), QString::fromUtf8("设置上纸后切纸"));
}

TEST_F(DialogStart, FocusStartsOnThePortList) {
  dialog_->activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(dialog_->focusWidget(), Widget(1004));
}

TEST_F(DialogStart, EscapeEndsTheDialog) {
  QTest::keyClick(Widget(1004), Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
}

TEST_F(DialogStart, CloseBoxEndsTheDialog) {
  EXPECT_TRUE(dialog_->close());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
}

// Enter accepts, whereas Escape and the close box reject, so callers can tell the two endings
// apart by the result.
TEST_F(DialogStart, EnterOnAListEndsTheDialog) {
  Widget(1005)->setFocus();
  QTest::keyClick(Widget(1005), Qt::Key_Return);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

// Enter must go to the focused button and not end the dialog as it does on a list. The language
// button is used because its effect can be seen without a printer.
TEST_F(DialogStart, EnterOnAFocusedButtonPressesIt) {
  Widget(1032)->setFocus();
  QTest::keyClick(Widget(1032), Qt::Key_Return);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(dialog_->IsEnglish());
  EXPECT_EQ(CaptionOfControl(1032), "Chinese");
}

// Return adds a line break here instead of closing the dialog. Letters are raised as they are
// typed while spaces, commas and semicolons stay, so "42,0a;ff" becomes "42,0A;FF".
TEST_F(DialogStart, CommandBoxTakesEnterAndShowsUpperCase) {
  auto* edit = Find<QPlainTextEdit>(1051);
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QTest::keyClicks(edit, "1d 56");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "42,0a;ff");
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(edit->toPlainText(), "1D 56\n42,0A;FF");
  EXPECT_EQ(dialog_->CommandText(), "1D 56\n42,0A;FF");
  EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// Pasted text does not arrive as key presses, so the conversion cannot rest on handling keys
// alone. The test overwrites the clipboard.
TEST_F(DialogStart, CommandBoxUpperCasesPastedText) {
  auto* edit = Find<QPlainTextEdit>(1051);
  ASSERT_NE(edit, nullptr);
  QApplication::clipboard()->setText("1b 40 0d 0a");
  edit->setFocus();
  edit->paste();
  EXPECT_EQ(edit->toPlainText(), "1B 40 0D 0A");
}

}  // namespace
}  // namespace zqravelo::test

namespace zqravelo::test {
namespace {

// Captions of the two-line buttons break where a reader expects.
struct BreakCase {
  const char* caption;
  const char* expected;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.caption; }

class BreakCaptionTest : public ::testing::TestWithParam<BreakCase> {};

// Besides the break position, each resulting line must fit the width. A caption left whole counts
// as one line and is measured too.
TEST_P(BreakCaptionTest, BreaksOnce) {
  QFont font = DialogFont();
  const QFontMetrics metrics(font);
  // Room for about ten Latin letters, as in a 54-unit button.
  const int width = metrics.horizontalAdvance("MMMMMMMMMM") * 9 / 10;
  const QString caption = QString::fromUtf8(GetParam().caption);
  const QString broken = BreakCaption(caption, metrics, width);
  EXPECT_EQ(broken, QString::fromUtf8(GetParam().expected));
  for (const QString& line : broken.split('\n')) {
    EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
  }
}

// In order: a caption that fits stays whole; one without spaces breaks where letters meet digits;
// one with spaces breaks at the last space, which the line break replaces; twelve Chinese
// characters split into six and six.
INSTANTIATE_TEST_SUITE_P(
    Captions, BreakCaptionTest,
    ::testing::Values(BreakCase{"CUTPAPER", "CUTPAPER"},
                      BreakCase{"PRINTLABEL60*40", "PRINTLABEL\n60*40"},
                      BreakCase{"GET VERSION NOW", "GET VERSION\nNOW"},
                      BreakCase{"打开黑标设置工具打开黑标", "打开黑标设置\n工具打开黑标"}));

}  // namespace
}  // namespace zqravelo::test
