// The functions of avahi, libcups and PAPPL that this program stands in
// for (their list comes from the build, printer_app/CMakeLists.txt) work only
// when the dynamic linker binds the libraries' calls to the program's
// definitions. The build checks libpappl's relocations; this checks, as the
// server starts, that each name resolves into the program itself and that
// the libpappl loaded reaches it there (library_bindings.cpp).
#include <dlfcn.h>

#include <string>
#include <vector>

#include "app.h"
#include "library_bindings.h"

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

// This program, by its load address.
const void* Program() { return ObjectOf(reinterpret_cast<const void*>(&Program)); }

}  // namespace

std::vector<std::string> StandInsNotInUse() {
  const void* program = Program();
  std::vector<std::string> missing;
  for (const std::string& name : Split(PELCOR_APP_STAND_INS)) {
    if (ObjectOf(dlsym(RTLD_DEFAULT, name.c_str())) != program) missing.push_back(name);
  }
  return missing;
}

std::vector<std::string> StandInsLibpapplDoesNotReach() {
  const void* program = Program();
  std::vector<ExpectedBinding> expected;
  for (const std::string& name : Split(PELCOR_APP_STAND_INS)) {
    // One that resolves elsewhere is already reported by StandInsNotInUse.
    const void* address = dlsym(RTLD_DEFAULT, name.c_str());
    if (ObjectOf(address) == program) expected.push_back({name, address});
  }
  const auto unbound = CallsNotBound("libpappl", expected);
  std::vector<std::string> problems;
  if (!unbound) {
    for (const ExpectedBinding& binding : expected) problems.push_back(binding.name + " (no libpappl is loaded)");
    return problems;
  }
  for (const UnboundCall& call : *unbound) problems.push_back(call.name + " (" + call.why + ")");
  return problems;
}

}  // namespace pelcor::app
