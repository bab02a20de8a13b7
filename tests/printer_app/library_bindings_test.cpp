// The start-up check that a loaded library reaches a function through the
// dynamic linker (printer_app/library_bindings.cpp), on the two libraries
// of stand_in_caller.cpp and on the libpappl this program is linked with.
// This program defines and exports _papplJobProcess, as pelcor-printer-app
// does, so a library reaching it by a relocation is bound to this copy.
#include <dlfcn.h>

#include <ostream>

#include <gtest/gtest.h>

#include "library_bindings.h"

extern "C" __attribute__((visibility("default"), noinline)) void* _papplJobProcess(void* job) { return job; }

namespace pelcor::app {
namespace {

void* AnotherFunction(void* job) { return job; }

// Opens the library for the length of a test; every call slot bound now,
// or (lazy) each at its first call.
class OpenLibrary {
 public:
  explicit OpenLibrary(const char* path, int binding = RTLD_NOW) : handle_(dlopen(path, binding | RTLD_LOCAL)) {}
  ~OpenLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  OpenLibrary(const OpenLibrary&) = delete;
  OpenLibrary& operator=(const OpenLibrary&) = delete;
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

struct Case {
  const char* what;
  const char* library;
  const char* namePart;
  const void* expected;
  const char* why;  // nullptr: reached
  int binding = RTLD_NOW;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class LibraryBindings : public ::testing::TestWithParam<Case> {};

TEST_P(LibraryBindings, ReportsEachFunctionTheLibraryDoesNotReach) {
  const Case& c = GetParam();
  OpenLibrary library(c.library, c.binding);
  ASSERT_TRUE(library.IsOpen()) << dlerror();
  const auto unbound = CallsNotBound(c.namePart, {{"_papplJobProcess", c.expected}});
  ASSERT_TRUE(unbound.has_value()) << c.namePart << " is not loaded";
  if (c.why == nullptr) {
    EXPECT_TRUE(unbound->empty()) << unbound->front().why;
  } else {
    ASSERT_EQ(unbound->size(), 1U);
    EXPECT_EQ(unbound->front().name, "_papplJobProcess");
    EXPECT_EQ(unbound->front().why, c.why);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StandInCallers, LibraryBindings,
    ::testing::Values(
        Case{"reached", STAND_IN_REACHED, "stand_in_reached", reinterpret_cast<const void*>(&_papplJobProcess), nullptr},
        Case{"own_copy", STAND_IN_OWN_COPY, "stand_in_own_copy", reinterpret_cast<const void*>(&_papplJobProcess),
             "no GLOB_DAT or JUMP_SLOT relocation names it"},
        Case{"bound_elsewhere", STAND_IN_REACHED, "stand_in_reached", reinterpret_cast<const void*>(&AnotherFunction),
             "its slot holds another definition"},
        Case{"called", STAND_IN_CALLED, "stand_in_called", reinterpret_cast<const void*>(&_papplJobProcess), nullptr},
        Case{"called_elsewhere", STAND_IN_CALLED, "stand_in_called", reinterpret_cast<const void*>(&AnotherFunction),
             "its slot holds another definition"},
        // Not called yet, the slot still leads to the library's own stub.
        Case{"called_lazily", STAND_IN_CALLED, "stand_in_called", reinterpret_cast<const void*>(&_papplJobProcess),
             nullptr, RTLD_LAZY}),
    [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.what); });

TEST(LibraryBindings, NothingToSayOfALibraryNotLoaded) {
  EXPECT_FALSE(CallsNotBound("libnot-loaded-here", {{"_papplJobProcess", nullptr}}).has_value());
}

// The libpappl this program runs with reaches this program's definition,
// as the build found in its relocations.
TEST(LibraryBindings, TheLoadedLibpapplReachesThisProgram) {
  OpenLibrary libpappl(LIBPAPPL);
  ASSERT_TRUE(libpappl.IsOpen()) << dlerror();
  const auto unbound = CallsNotBound("libpappl", {{"_papplJobProcess", reinterpret_cast<const void*>(&_papplJobProcess)}});
  ASSERT_TRUE(unbound.has_value());
  EXPECT_TRUE(unbound->empty()) << unbound->front().why;
}

}  // namespace
}  // namespace pelcor::app
