// ZqRavelo: the printer test tool.
#include <cstdio>
#include <cstring>
#include <exception>

#include "ZqRaveloApp.h"
#include "actions/run_files.h"
#include "program_info.h"

namespace {

bool Asks(int argc, char** argv, const char* option, const char* shortOption) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) return true;
    if (shortOption != nullptr && std::strcmp(argv[i], shortOption) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is needed.
  if (Asks(argc, argv, "--version", "-v")) {
    std::printf("%s %s\n", zqravelo::kProgramName, zqravelo::kProgramVersion);
    return 0;
  }
  // Where an installed dialog finds src/ when its working folder has none:
  // lets an installation be checked without a screen.
  if (Asks(argc, argv, "--run-folder", nullptr)) {
    std::printf("%s\n", zqravelo::actions::InstalledRunFolder().c_str());
    return 0;
  }
  try {
    zqravelo::CZqRaveloApp app(argc, argv);
    return app.InitInstance();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", zqravelo::kProgramName, error.what());
    return 1;
  }
}
