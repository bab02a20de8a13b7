#include "actions/run_files.h"

#include <system_error>

namespace zqravelo::actions {

namespace fs = std::filesystem;

fs::path InstalledRunFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return {};
  // The build writes where the run folder is installed as seen from the
  // folder the program is installed in ("../libexec/ZqRavelo").
  return (program.parent_path() / ZQRAVELO_RUN_FOLDER_FROM_PROGRAM).lexically_normal();
}

std::string ResolveRunFile(std::string_view relative, const fs::path& installedRunFolder) {
  std::error_code error;
  if (fs::exists(fs::path(relative), error)) return std::string(relative);
  if (installedRunFolder.empty()) return std::string(relative);
  const fs::path installed = installedRunFolder / relative;
  if (fs::exists(installed, error)) return installed.string();
  return std::string(relative);
}

std::string RunFile(std::string_view relative) { return ResolveRunFile(relative, InstalledRunFolder()); }

}  // namespace zqravelo::actions
