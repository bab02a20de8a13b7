#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vprinter::test {

// What zbarimg (Debian zbar-tools) reads in a picture: one "TYPE:data"
// entry per symbol found. Empty when it finds nothing or is not installed.
inline std::vector<std::string> ScanWithZbar(const std::filesystem::path& picture) {
  const std::string command = "zbarimg --quiet '" + picture.string() + "' 2>/dev/null";
  std::vector<std::string> symbols;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    symbols.push_back(text);
  }
  ::pclose(pipe);
  return symbols;
}

inline bool ZbarInstalled() { return std::system("command -v zbarimg > /dev/null 2>&1") == 0; }

}  // namespace vprinter::test
