// The functions of avahi, libcups and PAPPL that this program stands in
// for (their list comes from the build, printer_app/CMakeLists.txt) work only
// when the dynamic linker binds the libraries' calls to the program's
// definitions. The build checks libpappl's relocations; this checks, as the
// server starts, that each name resolves into the program itself.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "app.h"

namespace pelcor::app {

namespace {

// The object a symbol resolves into, by its load address.
const void* ObjectOf(const void* address) {
  Dl_info info{};
  return address != nullptr && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::vector<std::string> Split(const std::string& names) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= names.size()) {
    const std::size_t comma = names.find(',', start);
    const std::size_t end = comma == std::string::npos ? names.size() : comma;
    if (end > start) parts.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::vector<std::string> StandInsNotInUse() {
  const void* program = ObjectOf(reinterpret_cast<const void*>(&StandInsNotInUse));
  std::vector<std::string> missing;
  for (const std::string& name : Split(PELCOR_APP_STAND_INS)) {
    if (ObjectOf(dlsym(RTLD_DEFAULT, name.c_str())) != program) missing.push_back(name);
  }
  return missing;
}

}  // namespace pelcor::app
