#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "pelcor.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"

namespace zqravelo::actions::test {

// A capture link in a temporary folder: every byte the actions write lands
// in "cmd.dat" there, and every read answers with zeros.
class CaptureLink {
 public:
  CaptureLink() { opened_ = ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0); }
  ~CaptureLink() { ZqCloseDevice(); }
  CaptureLink(const CaptureLink&) = delete;
  CaptureLink& operator=(const CaptureLink&) = delete;

  bool Opened() const { return opened_ == ZQ_STATUS_OK; }
  std::vector<std::uint8_t> Captured() const {
    return pelcor::test::ReadFileBytes(folder_.Path() / "cmd.dat");
  }
  const pelcor::test::TempWorkDir& Folder() const { return folder_; }

 private:
  pelcor::test::TempWorkDir folder_;  // made first, so cmd.dat lands in it
  int opened_ = -1;
};

// Bytes from a list of values: Hex({0x1B, 0x40}).
inline std::vector<std::uint8_t> Hex(std::initializer_list<int> values) {
  return pelcor::test::Bytes(values);
}

inline std::vector<std::uint8_t> ToBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

inline void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace zqravelo::actions::test
