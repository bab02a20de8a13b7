// ZqRavelo: the printer test tool.
#include <cstdio>
#include <cstring>
#include <exception>

#include "ZqRaveloApp.h"
#include "program_info.h"

namespace {

bool AsksForVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is needed.
  if (AsksForVersion(argc, argv)) {
    std::printf("%s %s\n", zqravelo::kProgramName, zqravelo::kProgramVersion);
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
