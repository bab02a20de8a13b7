/*
 * Enters a new temporary folder on construction; leaves and deletes it on destruction.
 */
#include "support/temp_work_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pelcor::test {

TempWorkDir::TempWorkDir() : previous_(std::filesystem::current_path()) {
  // mkdtemp replaces the X's in place, so this string ends up holding the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "pelcor-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempWorkDir::~TempWorkDir() {
  std::error_code ignored;
  // Leaves before deleting; the error code keeps the destructor from throwing.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace pelcor::test
