// The picture button (with Qt's real open-file dialog and with a chooser
// put in its place), the two label buttons and the companion-program
// buttons, against the printer simulator in a working folder of their own.
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "pelcor.h"
#include "printer_dialog_fixture.h"

namespace zqravelo::test {
namespace {

using namespace std::chrono_literals;

// Each row is 10 pixels wide, 8 + 2, so it does not end on a byte boundary and the padding is
// tested. The full top row, the single pixel at the left and the empty last row make a mirrored or
// upside-down picture differ from the expected one.
const std::vector<std::string> kPicture = {
    "##########",
    "#.........",
    "..........",
};

// Finds the modal open-file dialog once the picture button shows it and
// hands it to `step` on every tick until `step` says it is done with it.
class FileDialogDriver {
 public:
  // Create the driver before the click. The picture button shows a modal dialog and Click returns
  // only once that is closed, so the timer has to be running already to act inside the dialog's
  // event loop.
  explicit FileDialogDriver(std::function<bool(QFileDialog&)> step) : step_(std::move(step)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  bool Found() const { return found_; }
  QStringList Filters() const { return filters_; }
  QString SelectedFilter() const { return selectedFilter_; }
  bool WasNative() const { return native_; }

 private:
  void Tick() {
    // The timer keeps running after the step is done, and the dialog may still be on screen for a
    // moment; this stops the step from being called again.
    if (done_) return;
    // The cast gives null when no modal widget is active or when it is of another type, so the
    // driver just waits for the next tick.
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // The filters and the native flag are read once, before the first step can change the dialog.
    if (!found_) {
      found_ = true;
      filters_ = dialog->nameFilters();
      selectedFilter_ = dialog->selectedNameFilter();
      native_ = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    }
    done_ = step_(*dialog);
  }

  std::function<bool(QFileDialog&)> step_;
  QTimer timer_;
  bool found_ = false;
  bool done_ = false;
  QStringList filters_;
  QString selectedFilter_;
  // Starts as true, so a test that expects false also fails if no dialog was ever inspected.
  bool native_ = true;
};

// The enabled file names the dialog's list shows, sorted.
QStringList ListedFiles(QFileDialog& dialog) {
  QStringList names;
  // The object name that Qt's own file dialog gives its list. A dialog without that view yields an
  // empty result instead of a crash.
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (view == nullptr || view->model() == nullptr) return names;
  const QAbstractItemModel* model = view->model();
  // Rows are counted under the view's root index, the folder on display, and not under the top of
  // the file system model.
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = model->index(row, 0, view->rootIndex());
    if (model->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
  }
  // QString sorts by character code, with upper case before lower case, so "UPPER.BMP" comes
  // before "pic.bmp" whatever order the view uses.
  names.sort();
  return names;
}

using DialogPictures = DialogOnPrinter;

TEST_F(DialogPictures, CancelledFileDialogSendsNothing) {
  ConnectCom3();
  FileDialogDriver driver([](QFileDialog& dialog) {
    // Closes the dialog as a cancel would; without it the modal loop, and with it the click, would
    // not end.
    dialog.reject();
    return true;
  });
  Click(1014);
  ASSERT_TRUE(driver.Found());
  EXPECT_FALSE(driver.WasNative());
  EXPECT_EQ(driver.Filters(),
            QStringList({"bmp(*.BMP)", "JPG(*.JPG)", "PNG(*.PNG)"}));
  EXPECT_EQ(driver.SelectedFilter(), "bmp(*.BMP)");
  ExpectNothingReceived();
  EXPECT_TRUE(dialog_->IsConnected());
}

TEST_F(DialogPictures, FileDialogListsThePicturesOfTheFilterInEitherCase) {
  for (const char* name : {"pic.bmp", "UPPER.BMP", "photo.png", "note.txt"}) {
    // All four files hold BMP data, so the listing can differ by file name alone.
    WritePicture(work_.Path() / name, kPicture, "BMP");
  }
  ConnectCom3();
  QStringList listed;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  FileDialogDriver driver([&](QFileDialog& dialog) {
    // The first tick changes the folder and returns false, which leaves the listing to a later
    // tick when the new folder may have been read.
    if (dialog.directory().absolutePath() != QString::fromStdString(work_.Path().string())) {
      dialog.setDirectory(QString::fromStdString(work_.Path().string()));
      return false;
    }
    listed = ListedFiles(dialog);  // the folder is read in the background
    // Two files are expected, so fewer means that reading is still going on. After five seconds
    // the list is taken as it is, and the comparison fails instead of the test hanging.
    if (listed.size() < 2 && std::chrono::steady_clock::now() < deadline) return false;
    dialog.reject();
    return true;
  });
  Click(1014);
  ASSERT_TRUE(driver.Found());
  EXPECT_EQ(listed, QStringList({"UPPER.BMP", "pic.bmp"}));
  ExpectNothingReceived();
}

TEST_F(DialogPictures, PictureChosenInTheFileDialogIsSentAsOneRasterCommand) {
  const auto path = WritePicture(work_.Path() / "pic.bmp", kPicture, "BMP");
  ConnectCom3();
  FileDialogDriver driver([&](QFileDialog& dialog) {
    // The object name of the file name field in Qt's own dialog. If it is not found, the step asks
    // for another tick.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) return false;
    name->setText(QString::fromStdString(path.string()));
    QTest::keyClick(name, Qt::Key_Return);  // the dialog's Open
    return true;
  });
  Click(1014);
  ASSERT_TRUE(driver.Found());
  const Bytes expected = RasterCommandFor(kPicture);
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
}

// A file name and the image format written under it. The cases vary the format, the case of the
// suffix, and Chinese characters with a space in the name.
struct ChosenPictureCase {
  const char* fileName;  // UTF-8
  const char* format;
};

void PrintTo(const ChosenPictureCase& c, std::ostream* out) { *out << c.fileName; }

class DialogChosenPicture : public DialogOnPrinter,
                            public ::testing::WithParamInterface<ChosenPictureCase> {};

TEST_P(DialogChosenPicture, IsSentAsOneRasterCommandWithNothingAround) {
  // The name is UTF-8, and u8path converts it to the platform's path encoding, which matters for
  // the Chinese file name.
  const auto path = WritePicture(work_.Path() / std::filesystem::u8path(GetParam().fileName),
                                 kPicture, GetParam().format);
  int asked = 0;
  QWidget* askedParent = nullptr;
  // Replaces the file dialog, so no modal loop runs here. The lambda refers to locals of this
  // test, which outlive the click that calls it.
  dialog_->SetPictureChooser([&](QWidget* parent) {
    ++asked;
    askedParent = parent;
    return QString::fromStdString(path.string());
  });
  ConnectCom3();
  Click(1014);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(askedParent, dialog_.get());
  const Bytes expected = RasterCommandFor(kPicture);
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, DialogChosenPicture,
                         ::testing::Values(ChosenPictureCase{"pic.png", "PNG"},
                                           ChosenPictureCase{"Pic.BMP", "BMP"},
                                           ChosenPictureCase{"图片 1.png", "PNG"}));

TEST_F(DialogPictures, CancelledChooserSendsNothing) {
  int asked = 0;
  dialog_->SetPictureChooser([&](QWidget*) {
    ++asked;
    // An empty string is how a chooser reports that nothing was picked.
    return QString();
  });
  ConnectCom3();
  Click(1014);
  EXPECT_EQ(asked, 1);
  ExpectNothingReceived();
}

// ---- Labels ------------------------------------------------------------------

const std::vector<std::string> k60x40Picture = {"################", "################"};
// Differs from the other label picture in both directions: 8 pixels by 3 rows take 1 x 3 = 3 bytes
// of image data, 16 by 2 take 2 x 2 = 4. A button that printed the wrong file would therefore be
// noticed.
const std::vector<std::string> k40x30Picture = {"########", "########", "########"};

struct LabelCase {
  int button;
  // Points at one of the two pictures above, which live as long as the program, so the parameter
  // can be copied freely.
  const std::vector<std::string>* picture;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << "button " << c.button; }

class DialogLabel : public DialogOnPrinter, public ::testing::WithParamInterface<LabelCase> {
 protected:
  // ESC/POS bytes sent before the picture: 1B 40 initializes the printer and 1B 61 02 selects
  // right justification.
  const Bytes kBefore = HexBytes({0x1B, 0x40, 0x1B, 0x61, 0x02});
  // Sent after the picture: 1B 61 00 goes back to left justification, then 1D 0C feeds to the next
  // label.
  const Bytes kAfter = HexBytes({0x1B, 0x61, 0x00, 0x1D, 0x0C});
};

TEST_P(DialogLabel, PrintsItsOwnPictureRightJustifiedThenFeedsToTheNextLabel) {
  // Both pictures present, each of its own size, all black.
  std::filesystem::create_directories(work_.Path() / "src");
  // JPEG is lossy, but a picture of one solid colour keeps its pixels black, so the exact byte
  // comparison still holds.
  WritePicture(work_.Path() / "src" / "60-40.jpg", k60x40Picture, "JPG");
  WritePicture(work_.Path() / "src" / "40-30.jpg", k40x30Picture, "JPG");
  ConnectCom3();
  Click(GetParam().button);
  const Bytes expected = Concat({kBefore, RasterCommandFor(*GetParam().picture), kAfter});
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
}

TEST_P(DialogLabel, WithoutItsPictureStillFeedsToTheNextLabel) {
  ConnectCom3();
  Click(GetParam().button);
  // With no src folder in the working folder there is no raster command between the two parts,
  // which leaves 5 + 5 = 10 bytes.
  const Bytes expected = Concat({kBefore, kAfter});
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DialogLabel,
                         ::testing::Values(LabelCase{1009, &k60x40Picture},
                                           LabelCase{1049, &k40x30Picture}));

// ---- Companion programs ------------------------------------------------------

struct CompanionCase {
  int button;
  const char* program;  // under src/
};

void PrintTo(const CompanionCase& c, std::ostream* out) { *out << c.program; }

class DialogCompanion : public DialogOnPrinter,
                        public ::testing::WithParamInterface<CompanionCase> {
 protected:
  std::filesystem::path Mark() const { return work_.Path() / "started.mark"; }
  void InstallProgram() {
    WriteMarkingProgram(work_.Path() / "src" / GetParam().program, "started.mark");
  }
  // For button 1030 this is "src/Halvert.exe 0" and a line feed: the path as it was called, then
  // the number of arguments.
  std::string ExpectedMark() const { return std::string("src/") + GetParam().program + " 0\n"; }
};

TEST_P(DialogCompanion, WhileConnectedDropsTheLinkAndStartsTheProgram) {
  InstallProgram();
  ConnectCom3();
  Click(GetParam().button);
  ExpectDisconnected("连接");
  // Started from the current folder by its relative path, with no arguments.
  EXPECT_EQ(WaitForFileContent(Mark(), 5s), ExpectedMark());
  ExpectNothingReceived();
}

TEST_P(DialogCompanion, WhileDisconnectedStartsTheProgramWithoutTouchingTheLink) {
  InstallProgram();
  Click(GetParam().button);
  // The program runs as a process of its own and may write its mark after Click has returned,
  // hence the wait of up to five seconds.
  EXPECT_EQ(WaitForFileContent(Mark(), 5s), ExpectedMark());
  ExpectDisconnected("连接");
  EXPECT_TRUE(Printer().Received().empty());
}

TEST_P(DialogCompanion, MissingProgramStillLeavesTheDialogDisconnected) {
  // Switching to English first means the caption after the disconnect must be "Connect", so the
  // caption follows the language on this path too.
  Click(1032);
  ConnectCom3();
  MessageBoxCatcher catcher;
  Click(GetParam().button);
  ExpectDisconnected("Connect");
  // A program that cannot be started must not bring up a message box.
  EXPECT_TRUE(catcher.Seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, DialogCompanion,
                         ::testing::Values(CompanionCase{1030, "Halvert.exe"},
                                           CompanionCase{1031, "Dornex.exe"}));

}  // namespace
}  // namespace zqravelo::test
