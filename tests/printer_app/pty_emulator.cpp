/*
 * Serves an emulated printer's pseudo-terminal line from a background thread, which starts only if
 * the line opened; the pages folder is made before the emulator is built.
 */
#include "pty_emulator.h"

namespace pelcor::test {

namespace {

vprinter::EmulatorConfig ConfigFor(const std::filesystem::path& pagesDir) {
  std::filesystem::create_directories(pagesDir);
  vprinter::EmulatorConfig config;
  config.pagesDir = pagesDir;
  return config;
}

}  // namespace

PtyEmulator::PtyEmulator(const std::filesystem::path& pagesDir)
    : emulator_(std::make_unique<vprinter::Emulator>(ConfigFor(pagesDir))),
      line_(vprinter::EmulatorLine::OpenPty(*emulator_)) {
  if (line_) serving_ = std::thread([line = line_.get()] { line->Run(); });
}

PtyEmulator::~PtyEmulator() {
  // Stop comes first because join waits until Run returns.
  if (line_) line_->Stop();
  if (serving_.joinable()) serving_.join();
}

}  // namespace pelcor::test
