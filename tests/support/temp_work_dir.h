#pragma once

#include <filesystem>

namespace pelcor::test {

// Makes a fresh temporary folder the current directory for the life of the
// object (the capture port writes "cmd.dat" there), then goes back and
// removes it.
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace pelcor::test
