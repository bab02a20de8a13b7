#pragma once

#include <string>
#include <utility>

#include "link/printer_port.h"

namespace pelcor {

// Stands in for a printer: records every byte written, exactly as written,
// in a file ("cmd.dat" in the current folder for the port numbers, any
// file for a file: address). Each opening starts an empty capture; the file
// outlives the port. Nothing answers: the port-number exports have always
// read zeros from it, and keep doing so (Read), while the link functions
// and the state query are told the truth, that nothing came (ReadWithin),
// so that a capture is never taken for an online printer.
//
// The file is opened again by name for every write, so that a capture can
// be moved away or read while the link stays open. Each of those openings
// follows no symbolic link, never waits, and accepts a regular file only:
// whatever else stands under the name by then (a link planted after the
// opening, a FIFO, a device) fails that write with -1 and receives nothing.
class CaptureFilePort final : public PrinterPort {
 public:
  CaptureFilePort() = default;
  explicit CaptureFilePort(std::string fileName) : fileName_(std::move(fileName)) {}
  ~CaptureFilePort() override { SetOpen(false); }

  int Open() override;
  int Close() override;
  int DiscardInput() override { return 0; }
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  int ReadWithin(std::uint8_t*, int, int) override { return IsOpen() ? 0 : -1; }
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;
  // The capture file's path.
  std::string Where() const override;

 private:
  const std::string fileName_ = "cmd.dat";
};

}  // namespace pelcor
