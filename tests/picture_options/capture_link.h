#pragma once

#include <cstdint>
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

}  // namespace pelcor::test
