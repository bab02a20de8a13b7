#pragma once

// The virtual printer's emulator on a pseudo-terminal, in the test's own
// process: a printer the server reaches as a serial line. A thread serves
// the line from construction until destruction.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "virtual_printer/emulator.h"

namespace pelcor::test {

class PtyEmulator {
 public:
  // The pages the emulator prints go to pagesDir (made if missing).
  explicit PtyEmulator(const std::filesystem::path& pagesDir);
  ~PtyEmulator();
  PtyEmulator(const PtyEmulator&) = delete;
  PtyEmulator& operator=(const PtyEmulator&) = delete;

  // False when no pseudo-terminal could be opened.
  bool Open() const { return line_ != nullptr; }
  // The terminal's path (/dev/pts/N); empty when not open.
  std::string Address() const { return line_ ? line_->Address() : ""; }
  // The device URI the server opens it by.
  std::string SerialUri() const { return "serial:" + Address(); }
  vprinter::Emulator& Printer() { return *emulator_; }
  const vprinter::Emulator& Printer() const { return *emulator_; }

 private:
  std::unique_ptr<vprinter::Emulator> emulator_;
  std::unique_ptr<vprinter::EmulatorLine> line_;
  std::thread serving_;
};

}  // namespace pelcor::test
