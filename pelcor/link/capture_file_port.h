#pragma once

#include <string>

#include "link/printer_port.h"

namespace pelcor {

// Stands in for a printer: records every byte written, exactly as written,
// in "cmd.dat" in the current directory, and answers reads with zeros.
// Each opening starts an empty capture; the file outlives the port.
class CaptureFilePort final : public PrinterPort {
 public:
  CaptureFilePort() = default;
  ~CaptureFilePort() override { SetOpen(false); }

  int Open() override;
  int Close() override;
  int DiscardInput() override { return 0; }
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;

  const std::string& FileName() const { return fileName_; }

 private:
  const std::string fileName_ = "cmd.dat";
};

}  // namespace pelcor
