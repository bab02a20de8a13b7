#pragma once
// Links whose bytes land in a file the test reads back, one of each kind:
// a link of its own (ZqOpenLink on "file:"), and the process's link on the
// capture port (ZqOpenDevice(ZQ_PORT_CAPTURE), which writes "cmd.dat" in the
// working folder). Both through the public C interface only, so that the
// dialog's tests, which link the shared library, use them too.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {

// A link to a capture file in a fresh temporary folder: Run hands it to
// one export and returns what the export wrote.
class CaptureLink {
 public:
  struct Result {
    std::int32_t status = 0;
    std::vector<std::uint8_t> bytes;
  };

  Result Run(const std::function<std::int32_t(ZqLink*)>& call) {
    const std::string path = (dir_.Path() / "capture.bin").string();
    ZqLink* link = nullptr;
    Result result;
    result.status = ZqOpenLink(("file:" + path).c_str(), &link);
    if (result.status != ZQ_STATUS_OK) return result;
    result.status = call(link);
    ZqCloseLink(link);
    result.bytes = ReadFileBytes(path);
    return result;
  }

  const std::filesystem::path& Folder() const { return dir_.Path(); }

 private:
  TempWorkDir dir_;
};

// The process's link opened on the capture port in a temporary working
// folder while the object lives: every byte written lands in "cmd.dat"
// there, and every read answers with zeros.
class ProcessLinkCapture {
 public:
  ProcessLinkCapture() { opened_ = ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0); }
  ~ProcessLinkCapture() { ZqCloseDevice(); }
  ProcessLinkCapture(const ProcessLinkCapture&) = delete;
  ProcessLinkCapture& operator=(const ProcessLinkCapture&) = delete;

  bool Opened() const { return opened_ == ZQ_STATUS_OK; }
  std::vector<std::uint8_t> Captured() const { return ReadFileBytes(folder_.Path() / "cmd.dat"); }
  const TempWorkDir& Folder() const { return folder_; }

 private:
  TempWorkDir folder_;  // made first, so cmd.dat lands in it
  int opened_ = -1;
};

}  // namespace pelcor::test
