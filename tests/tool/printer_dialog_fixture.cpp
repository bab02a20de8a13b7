/*
 * Runs the dialog against a simulated printer and supplies the bytes, pictures and scripts that
 * tests compare or start. SetUp creates the dialog and then the simulated COM3 line; a test
 * connects with ConnectCom3, acts through clicks and Choose, and reads the bytes back with
 * ReceivedWhenQuiet. ConnectCom3 ends by emptying the printer's record, so later counts cover only
 * what came after connecting.
 */
#include "printer_dialog_fixture.h"

#include <sys/stat.h>

#include <QImage>
#include <QTest>
#include <fstream>
#include <sstream>
#include <thread>

#include "pelcor.h"
#include "template/dialog_template.h"
#include "support/gbk.h"

namespace zqravelo::test {

using namespace std::chrono_literals;

Bytes HexBytes(std::initializer_list<int> values) {
  Bytes bytes;
  for (const int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Gbk(const std::string& utf8) { return pelcor::test::Utf8ToGbk(utf8); }

std::filesystem::path WritePicture(const std::filesystem::path& path,
                                   const std::vector<std::string>& rows, const char* format) {
  // The first row sets the width, so there must be at least one row and the others must be no
  // shorter.
  const int width = static_cast<int>(rows.front().size());
  QImage image(width, static_cast<int>(rows.size()), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#'
                               ? qRgb(0, 0, 0)
                               : qRgb(255, 255, 255));
    }
  }
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  EXPECT_TRUE(image.save(QString::fromStdString(absolute.string()), format, 100)) << absolute;
  return absolute;
}

Bytes RasterCommandFor(const std::vector<std::string>& rows) {
  const std::size_t width = rows.front().size();
  const std::size_t bytesPerRow = (width + 7) / 8;
  // Both sizes go low byte first. A row of 10 dots takes (10 + 7) / 8 = 2 bytes, sent as 2, 0; a
  // row of 2056 dots takes 257 bytes, sent as 1, 1.
  Bytes command = HexBytes({0x1D, 0x76, 0x30, 0x00, static_cast<int>(bytesPerRow % 256),
                            static_cast<int>(bytesPerRow / 256), static_cast<int>(rows.size() % 256),
                            static_cast<int>(rows.size() / 256)});
  for (const std::string& row : rows) {
    for (std::size_t byte = 0; byte < bytesPerRow; ++byte) {
      int value = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        const std::size_t x = byte * 8 + bit;
        // The leftmost dot is the highest bit: a '#' at x = 9 falls in byte 1, bit 1, and adds
        // 0x40. Bits past the width stay 0, which is the white padding.
        if (x < width && row[x] == '#') value |= 0x80 >> bit;
      }
      command.push_back(static_cast<std::uint8_t>(value));
    }
  }
  return command;
}

void WriteMarkingProgram(const std::filesystem::path& path, const std::string& markName) {
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner block flushes and closes the script before it is made executable; Linux refuses to
    // execute a file still open for writing.
    std::ofstream script(path);
    // The text goes to a .part file that is then renamed, so a reader waiting for markName does
    // not find it half written.
    script << "#!/bin/sh\necho \"$0 $#\" > " << markName << ".part && mv " << markName
           << ".part " << markName << "\n";
  }
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

std::string WaitForFileContent(const std::filesystem::path& path,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    if (file) {
      std::stringstream content;
      content << file.rdbuf();
      // A file that exists but is still empty counts as not there yet, and the loop looks again
      // after 20 ms.
      if (!content.str().empty()) return content.str();
    }
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

void DialogOnPrinter::SetUp() {
  DialogTest::SetUp();
  comLine_ = std::make_unique<pelcor::test::SimulatedComLine>(3);
}

void DialogOnPrinter::TearDown() {
  // The base class destroys the dialog and closes the link first, while the simulated line still
  // exists.
  DialogTest::TearDown();
  comLine_.reset();
}

void DialogOnPrinter::ConnectCom3() {
  List(1004)->setCurrentIndex(3);
  MessageBoxCatcher catcher;
  Click(1006);
  // The message is built only when the check fails, and then front() has a box to quote.
  ASSERT_TRUE(catcher.Seen().empty()) << catcher.Seen().front().text.toStdString();
  ASSERT_TRUE(dialog_->IsConnected());
  Printer().ClearReceived();
}

void DialogOnPrinter::Choose(int listId, int position) {
  QComboBox* list = List(listId);
  ASSERT_NE(list, nullptr);
  ASSERT_LT(position, list->count());
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home);
  for (int step = 0; step < position; ++step) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex(), position);
}

Bytes DialogOnPrinter::ReceivedWhenQuiet(std::size_t count) {
  EXPECT_TRUE(Printer().WaitForReceived(count, 5s)) << "only " << Printer().ReceivedCount()
                                                    << " of " << count << " bytes came";
  std::size_t seen = Printer().ReceivedCount();
  // Bytes that arrive during a wait start another one, so the loop ends only after a wait of 80 ms
  // that leaves the count unchanged.
  for (;;) {
    QTest::qWait(80);
    const std::size_t now = Printer().ReceivedCount();
    if (now == seen) break;
    seen = now;
  }
  return Printer().Received();
}

void DialogOnPrinter::ExpectNothingReceived() {
  QTest::qWait(150);
  EXPECT_EQ(Printer().ReceivedCount(), 0u);
}

void DialogOnPrinter::ExpectDisconnected(const char* connectCaption) {
  EXPECT_FALSE(dialog_->IsConnected());
  EXPECT_FALSE(ZqIsDeviceOpen());
  EXPECT_EQ(CaptionOfControl(1006), QString::fromUtf8(connectCaption));
  for (const int id : LinkDependentControls()) EXPECT_FALSE(Widget(id)->isEnabled()) << id;
}

}  // namespace zqravelo::test
