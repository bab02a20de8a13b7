#pragma once

// The dialog connected to a printer simulator on a pseudo-terminal (opened
// by the library as COM3), running in a fresh working folder of its own.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "support/printer_simulator.h"
#include "support/simulated_com_line.h"
#include "support/temp_work_dir.h"

namespace zqravelo::test {

using Bytes = std::vector<std::uint8_t>;

Bytes HexBytes(std::initializer_list<int> values);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes BytesOf(const std::string& text);

// The GBK bytes of a UTF-8 text, converted by glibc's iconv.
std::string Gbk(const std::string& utf8);

// A picture file written by Qt's encoders: pixels listed row by row, '#'
// black and '.' white. Returns the file's absolute path.
std::filesystem::path WritePicture(const std::filesystem::path& path,
                                   const std::vector<std::string>& rows, const char* format);

// The GS v 0 raster command for those rows: 1 bits for '#', padded to whole
// bytes with white.
Bytes RasterCommandFor(const std::vector<std::string>& rows);

// A shell script standing in for a companion program: started, it writes
// "<$0> <$#>" to markName in the folder it runs in.
void WriteMarkingProgram(const std::filesystem::path& path, const std::string& markName);

// Waits, a bounded time, for a file to appear with some content; returns it
// (empty when it never came).
std::string WaitForFileContent(const std::filesystem::path& path,
                               std::chrono::milliseconds timeout);

class DialogOnPrinter : public DialogTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Picks "COM3" and clicks the connect button; the printer's bytes so far
  // (none expected) are forgotten.
  void ConnectCom3();

  // Selects a list entry from the keyboard, as a user would: Home, then
  // Down until the entry is reached. Each step is a choice of the user, so
  // the list's handler (printer type) runs.
  void Choose(int listId, int position);

  // Everything the printer received, once at least `count` bytes have come
  // and the line has then been quiet for a moment (so extra bytes show).
  Bytes ReceivedWhenQuiet(std::size_t count);

  // Waits a moment and expects the printer to have received nothing.
  void ExpectNothingReceived();

  void ExpectDisconnected(const char* connectCaption);

  pelcor::test::TempWorkDir work_;
  pelcor::test::PrinterSimulator& Printer() { return comLine_->Printer(); }
  std::unique_ptr<pelcor::test::SimulatedComLine> comLine_;
};

}  // namespace zqravelo::test
