// The companion programs' windows, driven through their real widgets on the
// offscreen platform, against the printer simulator on COM3.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdlib>
#include <optional>
#include <vector>

#include "action_bytes.h"
#include "support/capture_link.h"
#include "companions/dornex_window.h"
#include "companions/halvert_window.h"
#include "simulated_link.h"
#include "support/scoped_env.h"
#include "support/simulated_com_line.h"
#include "support/temp_work_dir.h"

namespace zqravelo::companions {
namespace {

using namespace std::chrono_literals;
using zqravelo::actions::test::Hex;
using zqravelo::actions::test::SimulatedLink;

constexpr int kCom3Position = 3;  // "USB", "COM1", "COM2", "COM3"

template <typename W>
W* Find(QWidget& window, const char* name) {
  W* widget = window.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The printer behind PELCOR_COM3, without the library's link: the windows
// open it themselves.
class SimulatedPrinterOnCom3 {
 public:
  ~SimulatedPrinterOnCom3() { ZqCloseDevice(); }
  pelcor::test::PrinterSimulator& Printer() { return line_.Printer(); }

 private:
  pelcor::test::SimulatedComLine line_{3};
};

void ConnectToCom3(QWidget& window) {
  Find<QComboBox>(window, "portList")->setCurrentIndex(kCom3Position);
  Find<QPushButton>(window, "connectButton")->click();
}

// Looks for a modal window every 20 ms while `live` holds, and runs
// `answer` on the first one it finds.
void WatchForModal(std::shared_ptr<bool> live, std::function<void(QWidget*)> answer, int triesLeft) {
  QTimer::singleShot(20, [live, answer, triesLeft] {
    if (!*live) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
      *live = false;
      answer(modal);
    } else if (triesLeft > 0) {
      WatchForModal(live, answer, triesLeft - 1);
    }
  });
}

// Clicks `button` and runs `answer` on the modal window the click opens.
// The watch ends with the click, so it never reaches a later test.
void ClickAnswering(QPushButton* button, std::function<void(QWidget*)> answer) {
  auto live = std::make_shared<bool>(true);
  WatchForModal(live, std::move(answer), 250);
  button->click();
  *live = false;
}

// Clicks `button` and answers the modal box it opens; returns the box's text.
std::optional<QString> ClickAndCloseMessageBox(QPushButton* button) {
  std::optional<QString> text;
  ClickAnswering(button, [&text](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
    modal->close();
  });
  return text;
}

TEST(Halvert, ListsThePortsAndSpeedsOfTheMainDialog) {
  HalvertWindow window;
  auto* ports = Find<QComboBox>(window, "portList");
  ASSERT_EQ(ports->count(), 13);
  EXPECT_EQ(ports->itemText(0), "USB");
  EXPECT_EQ(ports->itemText(10), "COM10");
  EXPECT_EQ(ports->itemText(12), "LPT2");
  EXPECT_EQ(Find<QComboBox>(window, "speedList")->currentText(), "38400");
  EXPECT_FALSE(Find<QPushButton>(window, "blackMarkOnButton")->isEnabled());
  EXPECT_EQ(Find<QPushButton>(window, "connectButton")->text(), QString::fromUtf8("连接"));
}

TEST(Halvert, CommandPrinterBlackMarkOnOffAndNextMark) {
  SimulatedPrinterOnCom3 com3;
  HalvertWindow window;
  ConnectToCom3(window);
  ASSERT_TRUE(window.IsConnected());
  EXPECT_EQ(Find<QPushButton>(window, "connectButton")->text(), QString::fromUtf8("断开"));
  Find<QComboBox>(window, "printerTypeList")->setCurrentText("COMMAND");

  Find<QPushButton>(window, "blackMarkOnButton")->click();
  Find<QPushButton>(window, "blackMarkOffButton")->click();
  Find<QPushButton>(window, "nextMarkButton")->click();
  const std::vector<std::uint8_t> expected =
      Hex({0x1B, 0x4E, 0x07, 0x01, 0x1B, 0x4E, 0x07, 0x00, 0x1D, 0x0C});
  ASSERT_TRUE(com3.Printer().WaitForReceived(expected.size(), 2s));
  EXPECT_EQ(com3.Printer().Received(), expected);
  EXPECT_TRUE(Find<QLabel>(window, "resultLabel")->text().contains("0"));

  Find<QPushButton>(window, "connectButton")->click();  // disconnect
  EXPECT_FALSE(window.IsConnected());
  EXPECT_FALSE(ZqIsDeviceOpen());
  EXPECT_FALSE(Find<QPushButton>(window, "nextMarkButton")->isEnabled());
}

TEST(Halvert, DipPrinterChangesBankZeroBitZeroOnly) {
  SimulatedPrinterOnCom3 com3;
  com3.Printer().SetBank(0, 0xAA);
  HalvertWindow window;
  ConnectToCom3(window);
  ASSERT_TRUE(window.IsConnected());
  Find<QComboBox>(window, "printerTypeList")->setCurrentText("DIP");

  Find<QPushButton>(window, "blackMarkOffButton")->click();  // sets bit 0
  ASSERT_TRUE(com3.Printer().WaitForReceived(14, 2s));
  EXPECT_EQ(com3.Printer().Received(), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00,
                                            0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0xAB}));
  EXPECT_EQ(com3.Printer().Bank(0), 0xAB);
}

TEST(Halvert, SilentDipPrinterShowsTheWarningAndWritesNothing) {
  SimulatedPrinterOnCom3 com3;
  com3.Printer().SetBank(0, std::nullopt);
  HalvertWindow window;
  ConnectToCom3(window);
  ASSERT_TRUE(window.IsConnected());
  Find<QComboBox>(window, "printerTypeList")->setCurrentText("DIP");
  Find<QPushButton>(window, "blackMarkOnButton")->click();
  EXPECT_EQ(Find<QLabel>(window, "resultLabel")->text(), QString::fromUtf8("读取打印机设置失败,未写入任何设置"));
  EXPECT_EQ(com3.Printer().Received(), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00}));
}

TEST(Halvert, FailedConnectShowsAMessageBoxAndStaysDisconnected) {
  std::optional<pelcor::test::ScopedEnv> missingLine;
  missingLine.emplace(pelcor::test::ComLineVariable(9), "/nonexistent/printer-line");
  HalvertWindow window;
  Find<QComboBox>(window, "portList")->setCurrentIndex(9);
  const std::optional<QString> message = ClickAndCloseMessageBox(Find<QPushButton>(window, "connectButton"));
  missingLine.reset();
  ASSERT_TRUE(message.has_value()) << "no message box";
  EXPECT_TRUE(message->contains(QString::fromUtf8("连接失败")));
  EXPECT_FALSE(window.IsConnected());
  EXPECT_FALSE(ZqIsDeviceOpen());
}

// Types the full path into the file dialog's name box and accepts, as a
// user would. (Selecting in the view depends on the dialog's folder model,
// which fills on a thread of its own and may still show an earlier folder.)
void TypePathAndAccept(QFileDialog* dialog, const QString& path) {
  auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (nameBox == nullptr) {
    ADD_FAILURE() << "the file dialog has no name box";
    dialog->close();
    return;
  }
  nameBox->setText(path);
  static_cast<QDialog*>(dialog)->accept();  // public through the base
  if (dialog->isVisible()) dialog->close();  // the dialog refused the name
}

// Chooses `path` in the window's file dialog, the way a user would.
void ChoosePicture(DornexWindow& window, const QString& path) {
  ClickAnswering(Find<QPushButton>(window, "chooseButton"), [&path](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      TypePathAndAccept(dialog, path);
    } else {
      modal->close();
    }
  });
}

TEST(Dornex, StoresTheChosenPictureAsAnNvImage) {
  pelcor::test::TempWorkDir folder;
  const QString picturePath = QString::fromStdString((folder.Path() / "mark.bmp").string());
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(Qt::black);
  ASSERT_TRUE(picture.save(picturePath, "BMP"));

  SimulatedPrinterOnCom3 com3;
  DornexWindow window;
  ConnectToCom3(window);
  ASSERT_TRUE(window.IsConnected());
  auto* store = Find<QPushButton>(window, "storeButton");
  EXPECT_FALSE(store->isEnabled()) << "nothing chosen yet";

  ChoosePicture(window, picturePath);
  ASSERT_EQ(window.PicturePath(), picturePath);
  ASSERT_TRUE(store->isEnabled());

  store->click();
  EXPECT_EQ(Find<QLabel>(window, "resultLabel")->text(), QString::fromUtf8("结果: 0 (成功)"));
  // FS q with one image: 16 dots wide is 2 units of 8, 8 dots high is 1.
  ASSERT_TRUE(com3.Printer().WaitForReceived(7, 2s));
  const std::vector<std::uint8_t> received = com3.Printer().Received();
  EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + 7),
            Hex({0x1C, 0x71, 0x01, 0x02, 0x00, 0x01, 0x00}));
}

TEST(Dornex, PictureRemovedAfterChoosingShowsTheLibrarysRefusal) {
  pelcor::test::TempWorkDir folder;
  const QString picturePath = QString::fromStdString((folder.Path() / "gone.png").string());
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::black);
  ASSERT_TRUE(picture.save(picturePath, "PNG"));

  SimulatedPrinterOnCom3 com3;
  DornexWindow window;
  ConnectToCom3(window);
  ASSERT_TRUE(window.IsConnected());
  ChoosePicture(window, picturePath);
  ASSERT_EQ(window.PicturePath(), picturePath);
  ASSERT_TRUE(QFile::remove(picturePath));

  Find<QPushButton>(window, "storeButton")->click();
  EXPECT_EQ(Find<QLabel>(window, "resultLabel")->text(),
            QString::fromUtf8("结果: -3 (参数无效或文件无法读取)"));
  EXPECT_TRUE(com3.Printer().Received().empty());
}

TEST(Dornex, CancelledChoiceKeepsNothingChosen) {
  DornexWindow window;
  bool sawFileDialog = false;
  ClickAnswering(Find<QPushButton>(window, "chooseButton"), [&sawFileDialog](QWidget* modal) {
    sawFileDialog = qobject_cast<QFileDialog*>(modal) != nullptr;
    modal->close();
  });
  EXPECT_TRUE(sawFileDialog);
  EXPECT_TRUE(window.PicturePath().isEmpty());
  EXPECT_FALSE(Find<QPushButton>(window, "storeButton")->isEnabled());
}

// The built programs, where the main dialog starts them: each opens its
// window and keeps running, and writes nothing to standard output.
TEST(CompanionPrograms, StartFromSrcShowTheirWindowAndPrintNothing) {
  for (const char* name : {"Halvert.exe", "Dornex.exe"}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(COMPANION_DIR "/") + QString::fromLatin1(name), QStringList{});
    ASSERT_TRUE(program.waitForStarted(5000)) << name;
    EXPECT_FALSE(program.waitForFinished(1500)) << name << " ended by itself";
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << name;
  }
}

}  // namespace
}  // namespace zqravelo::companions

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
