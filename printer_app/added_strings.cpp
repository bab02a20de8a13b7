// PAPPL 1.3 answers a Get-Printer-Attributes that asks for
// printer-strings-languages-supported (as every "all" does) by adding that
// attribute to the printer's own attributes instead of to the answer, once
// more on every request: the printer's attributes grew without end, and
// each answer carried one copy more than the one before. This program
// defines libcups's ippAddStrings (the dynamic linker binds PAPPL's calls to
// this definition before libcups's) and lets that attribute be added to a
// message only once; later additions leave the one there untouched (other
// requests may be reading it at the same moment).
#include <dlfcn.h>

#include <cstring>

#include "app.h"

namespace {

using AddStrings = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, int, const char*,
                                        const char* const*);

constexpr const char* kAddedOnEveryRequest = "printer-strings-languages-supported";

}  // namespace

extern "C" __attribute__((visibility("default"))) ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group,
                                                                                 ipp_tag_t valueTag, const char* name,
                                                                                 int count, const char* language,
                                                                                 const char* const* values) {
  static const auto libcupsOwn = reinterpret_cast<AddStrings>(dlsym(RTLD_NEXT, "ippAddStrings"));
  if (libcupsOwn == nullptr) return nullptr;
  if (ipp != nullptr && name != nullptr && std::strcmp(name, kAddedOnEveryRequest) == 0) {
    if (ipp_attribute_t* present = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) return present;
  }
  return libcupsOwn(ipp, group, valueTag, name, count, language, values);
}
