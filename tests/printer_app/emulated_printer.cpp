/*
 * Runs an emulated printer inside the test process: the constructor opens a line onto the
 * emulator, then a thread serves that line until the destructor stops it. Meanwhile the test's own
 * thread asks the emulator for its pages and events.
 */
#include "emulated_printer.h"

#include <algorithm>

namespace pelcor::test {

namespace fs = std::filesystem;

vprinter::EmulatorConfig PrinterConfig(const fs::path& pages, double speedMmPerSecond) {
  fs::create_directories(pages);
  vprinter::EmulatorConfig config;
  config.pagesDir = pages;
  config.speedMmPerSecond = speedMmPerSecond;
  return config;
}

EmulatedPrinter::EmulatedPrinter(const vprinter::EmulatorConfig& config, PrinterLine line)
    : emulator_(config),
      line_(line == PrinterLine::kTcp ? vprinter::EmulatorLine::Listen(emulator_, "127.0.0.1", 0)
                                      : vprinter::EmulatorLine::OpenPty(emulator_, config.pagesDir / "printer-line")) {
  // Started in the body, once the emulator and the line that refers to it both exist.
  serving_ = std::thread([served = line_.get()] { served->Run(); });
}

EmulatedPrinter::~EmulatedPrinter() {
  // Stopping comes first, since join waits until Run returns.
  line_->Stop();
  serving_.join();
}

std::string EmulatedPrinter::DeviceUri() const {
  // An empty link path marks the TCP line.
  return line_->LinkPath().empty() ? "pelcor-socket://" + line_->Address() : "serial:" + line_->LinkPath().string();
}

bool EmulatedPrinter::WaitForPages(std::size_t count, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (PageCount() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Counted afresh, so a page that came out during the last sleep still counts.
  return PageCount() >= count;
}

std::size_t EmulatedPrinter::Count(vprinter::PrinterEvent::Kind kind) const {
  const std::vector<vprinter::PrinterEvent> events = emulator_.Events();
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [&](const vprinter::PrinterEvent& e) { return e.kind == kind; }));
}

}  // namespace pelcor::test
