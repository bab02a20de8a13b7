// Every Get-... request names the attributes it wants in
// "requested-attributes"; PAPPL turns the list into a sorted array with
// libcups's ippCreateRequestedArray. libcups adds each value (and each value
// a group name such as "all" stands for) to that array one by one, walking
// along every run of equal names first: a list repeating "all" a thousand
// times kept a core busy for half a minute, and a long list of distinct
// names cost the square of its length in moves within the array.
//
// This program defines ippCreateRequestedArray itself. PAPPL calls it
// through the dynamic linker, which finds the program's exported definition
// before libcups's. Here the list is first cut down to each name once, in
// the array's own order, and then passed on to libcups's function: each name
// then goes to the end of the array, and the answer is the one the list
// asked for ("all", say, however many times it is given).
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace pelcor::app {

namespace {

using CreateRequestedArray = cups_array_t* (*)(ipp_t*);

// The attribute's values, each once, in strcmp order (the order of the
// array libcups builds); the strings are copies, as the attribute's own are
// rewritten below.
std::vector<std::string> DistinctSortedNames(ipp_attribute_t* requested) {
  const int count = ippGetCount(requested);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (const char* name = ippGetString(requested, i, nullptr); name != nullptr) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool AlreadyDistinctAndSorted(ipp_attribute_t* requested) {
  const int count = ippGetCount(requested);
  for (int i = 1; i < count; ++i) {
    const char* before = ippGetString(requested, i - 1, nullptr);
    const char* after = ippGetString(requested, i, nullptr);
    if (before == nullptr || after == nullptr || std::string_view(before) >= std::string_view(after)) return false;
  }
  return true;
}

}  // namespace

void KeepEachRequestedNameOnce(ipp_t* request) {
  // The same look-up as libcups's: only keyword values count.
  ipp_attribute_t* requested = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
  if (requested == nullptr || AlreadyDistinctAndSorted(requested)) return;
  const std::vector<std::string> names = DistinctSortedNames(requested);
  if (names.empty()) return;
  // Rewritten in place (the array keeps pointers to these strings, which
  // live as long as the request): the names go to the last places, and the
  // places before them go in one cut (libcups 2.4's ippDeleteValues refuses
  // a cut that reaches the last value).
  const int surplus = ippGetCount(requested) - static_cast<int>(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ippSetString(request, &requested, surplus + static_cast<int>(i), names[i].c_str());
  }
  if (surplus > 0) ippDeleteValues(request, &requested, 0, surplus);
}

}  // namespace pelcor::app

extern "C" __attribute__((visibility("default"))) cups_array_t* ippCreateRequestedArray(ipp_t* request) {
  static const auto libcupsOwn =
      reinterpret_cast<pelcor::app::CreateRequestedArray>(dlsym(RTLD_NEXT, "ippCreateRequestedArray"));
  if (libcupsOwn == nullptr) return nullptr;  // no libcups: cannot happen in a linked program
  pelcor::app::KeepEachRequestedNameOnce(request);
  return libcupsOwn(request);
}
