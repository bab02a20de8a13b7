#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "virtual_printer/emulator.h"
#include "virtual_printer/emulator_line.h"

namespace pelcor::test {

// How the printer application reaches an emulated printer: TCP on
// 127.0.0.1, or a serial line (a pseudo-terminal) named by a symbolic link
// in its pages folder that follows the terminal through power cycles, as
// /dev/serial/by-id does for an adapter.
enum class PrinterLine { kTcp, kSerial };

// An emulator writing its pages into `pages` (made if missing), printing at
// `speedMmPerSecond` (0: at once).
vprinter::EmulatorConfig PrinterConfig(const std::filesystem::path& pages, double speedMmPerSecond);

// The virtual printer's emulator behind its line, served from construction
// until destruction.
class EmulatedPrinter {
 public:
  explicit EmulatedPrinter(const vprinter::EmulatorConfig& config, PrinterLine line = PrinterLine::kTcp);
  ~EmulatedPrinter();
  EmulatedPrinter(const EmulatedPrinter&) = delete;
  EmulatedPrinter& operator=(const EmulatedPrinter&) = delete;

  // The printer application's device URI for it.
  std::string DeviceUri() const;
  vprinter::Emulator& Printer() { return emulator_; }
  vprinter::EmulatorLine& LineOf() { return *line_; }
  const vprinter::EmulatorLine& LineOf() const { return *line_; }

  std::vector<std::filesystem::path> PagesWritten() const { return emulator_.PagesWritten(); }
  std::size_t PageCount() const { return emulator_.PageCount(); }
  // False when fewer than `count` pages were out within `limit`.
  bool WaitForPages(std::size_t count, std::chrono::milliseconds limit) const;
  // How many events of this kind the printer saw.
  std::size_t Count(vprinter::PrinterEvent::Kind kind) const;

 private:
  vprinter::Emulator emulator_;
  std::unique_ptr<vprinter::EmulatorLine> line_;
  std::thread serving_;
};

}  // namespace pelcor::test
