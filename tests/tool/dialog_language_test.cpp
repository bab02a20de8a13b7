// The language button switches every caption and back; what is not a
// caption stays. Pictures of the dialog in both languages are written to the
// build folder for a look by eye.
#include <QPlainTextEdit>
#include <QTest>
#include <map>

#include "dialog_test_support.h"

namespace zqravelo::test {
namespace {

// The English caption of every control that switches.
const std::map<int, const char*> kEnglish = {
    {1000, "PORT:"},
    {1001, "CONNECTPRINTER"},
    {1002, "BAUD:"},
    {1003, "SETTYPE:"},
    {1007, "PRINTSAMPLE"},
    {1008, "TESTPRINTER"},
    {1009, "PRINTLABEL60*40"},
    {1010, "OPENCASHBOX"},
    {1011, "SELFCHECK"},
    {1012, "OPENDOOR"},
    {1013, "SETPRINTER"},
    {1014, "PRINTPIC"},
    {1015, "CUTPAPER"},
    {1016, "RESETFLASH"},
    {1017, "RESTART"},
    {1018, "FEEDPAPER"},
    {1019, "OPENBLACKLABEL"},
    {1020, "CLOSEBLACKLABEL"},
    {1021, "SETFULLCUT"},
    {1022, "SETHALFCUT"},
    {1023, "SET80PAPER"},
    {1024, "SET58PAPER"},
    {1025, "SETBAUD"},
    {1027, "SETDENSITY"},
    {1029, "SETLANGUAGE"},
    {1030, "BMSETTOOL"},
    {1031, "NVDORNEXTOOL"},
    {1033, "CHECKSTATUS"},
    {1035, "SETLOWSPEED"},
    {1039, "SETCODEPAGE"},
    {1040, "TESTCODEPAGE"},
    {1041, "EXITCHINESEMODE"},
    {1042, "ENTERCHINESEMODE"},
    {1043, "ENTERBIG5MODE"},
    {1044, "EXITBIG5MODE"},
    {1045, "CLOSELOWSPEED"},
    {1046, "SETCUTAFTERRELOAD"},
    {1047, "CLOSECUTAFTERRELOAD"},
    {1048, "Dip indicates that the machine with soft switch, needs to restart the printer to "
           "take effect after setting; Command indicates the machine without switch, which is "
           "set by command"},
    {1049, "PRINTLABEL40*30"},
    {1050, "COMMAND"},
    {1052, "SENDCOMMAND"},
    {1053, "SAMPLE:1D 56 42 00"},
    {1054, "GET VERSION"},
};

// Captions takes a snapshot of the dialog's texts as a map, so a test can compare the state before
// and after a click on 1032 in one step. SavePicture records what the dialog looks like at that
// moment.
class DialogLanguage : public DialogTest {
 protected:
  // Every control's caption, by id.
  std::map<int, QString> Captions() const {
    std::map<int, QString> captions;
    for (QWidget* w : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The control id is read from the object name after its first three characters, so three
      // characters followed by "1004" give the key 1004. A name without a number there would give
      // key 0. Looking at direct children alone keeps the inner widgets of lists and edit boxes
      // out of the map.
      captions[w->objectName().mid(3).toInt()] = CaptionOf(w);
    }
    return captions;
  }

  void SavePicture(const char* name) {
    // Lets pending layout and paint events run, so the picture shows the captions just set.
    QApplication::processEvents();
    const QString path = QStringLiteral(TOOL_TEST_OUTPUT_DIR "/%1").arg(name);
    // QPixmap::save takes the image format from the file suffix, so the name passed in must end in
    // one Qt can write.
    EXPECT_TRUE(dialog_->grab().save(path)) << path.toStdString();
  }
};

TEST_F(DialogLanguage, SwitchesEveryCaptionToEnglishAndBack) {
  // Taken before the first click: it is the reference both for captions that must not switch and
  // for the way back.
  const std::map<int, QString> chinese = Captions();
  Click(1032);
  EXPECT_TRUE(dialog_->IsEnglish());
  const std::map<int, QString> english = Captions();
  for (const auto& [id, caption] : english) {
    if (const auto found = kEnglish.find(id); found != kEnglish.end()) {
      EXPECT_EQ(caption, QString::fromUtf8(found->second)) << id;
    } else if (id == 1032) {
      // The language button names the language that the next click would bring, so it reads
      // "Chinese" while the dialog is English.
      EXPECT_EQ(caption, "Chinese");
    } else if (id == 1006) {
      // Kept out of kEnglish because this caption also depends on the link; here the dialog is not
      // connected.
      EXPECT_EQ(caption, "Connect");
    } else {
      EXPECT_EQ(caption, chinese.at(id)) << id << " should not switch";
    }
  }
  SavePicture("dialog-english.png");

  Click(1032);
  EXPECT_FALSE(dialog_->IsEnglish());
  // Comparing whole maps also catches a control that appeared or vanished during the two switches.
  EXPECT_EQ(Captions(), chinese);
  SavePicture("dialog-chinese.png");
}

// Guards against a switch that works once from the starting state but loses or mixes captions on a
// later round.
TEST_F(DialogLanguage, ThirdPressIsEnglishAgain) {
  Click(1032);
  const std::map<int, QString> english = Captions();
  Click(1032);
  Click(1032);
  EXPECT_EQ(Captions(), english);
}

TEST_F(DialogLanguage, LeavesTitleListsAndCommandBoxAlone) {
  auto* edit = Find<QPlainTextEdit>(1051);
  edit->setFocus();
  QTest::keyClicks(edit, "1b 40");
  // A position away from the top of the list: if the switch refilled the list, the selection would
  // be lost and the check for 16 below would fail.
  List(1036)->setCurrentIndex(16);
  const QStringList ports = EntriesOf(List(1004));
  const QStringList types = EntriesOf(List(1034));
  const QStringList codePages = EntriesOf(List(1036));
  Click(1032);
  EXPECT_EQ(dialog_->windowTitle(), "Ravelo");
  EXPECT_EQ(CaptionOfControl(1038), "CodePage:");
  EXPECT_EQ(CaptionOfControl(1037), "status");
  EXPECT_EQ(CaptionOfControl(1055), "version");
  EXPECT_EQ(EntriesOf(List(1004)), ports);
  EXPECT_EQ(EntriesOf(List(1034)), types);
  EXPECT_EQ(EntriesOf(List(1036)), codePages);
  EXPECT_EQ(List(1036)->currentIndex(), 16);
  // The keys typed were "1b 40"; the box turned them to upper case on entry, and the switch must
  // leave that result alone.
  EXPECT_EQ(edit->toPlainText(), "1B 40");
}

TEST_F(DialogLanguage, ChineseNoteBreaksAtItsLineFeed) {
  auto* note = Find<QLabel>(1048);
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->wordWrap());
  EXPECT_EQ(note->text().count('\n'), 1);
  Click(1032);
  EXPECT_EQ(note->text().count('\n'), 0);  // the English note wraps by itself
}

}  // namespace
}  // namespace zqravelo::test
