// PAPPL 1.3 puts the numbers of its answers into IPP messages with libcups's
// ippAddInteger, and two of them come out wrong:
//   - up-times (printer-up-time, job-printer-up-time, system-up-time) are
//     the seconds since the printer or system started, so 0 in its first
//     second, where clients (and ipptool's IPP Everywhere checks) expect 1
//     or more: they count from 1 here;
//   - a printer created while the server runs (the add sub-command, the web
//     page, Create-Printer) gets its printer-id attribute before PAPPL has
//     chosen the id, and keeps 0 until the server restarts; the delete
//     sub-command, which looks the id up, then fails. The attribute is
//     remembered here as it is added, and gets the chosen id in the
//     printer's creation callback, which PAPPL calls next on the same thread.
// This program defines ippAddInteger itself; the dynamic linker binds
// PAPPL's calls to this definition before libcups's.
#include <dlfcn.h>

#include <cstring>

#include "app.h"

namespace pelcor::app {

namespace {

using AddInteger = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, int);

bool IsUpTime(const char* name) {
  return std::strcmp(name, "printer-up-time") == 0 || std::strcmp(name, "job-printer-up-time") == 0 ||
         std::strcmp(name, "system-up-time") == 0;
}

// The printer-id attribute of the printer this thread is creating, until
// the creation callback gives it the id.
struct UnnumberedPrinter {
  ipp_t* attributes = nullptr;
  ipp_attribute_t* printerId = nullptr;
};
thread_local UnnumberedPrinter t_unnumbered;

}  // namespace

void GiveNewPrinterItsId(pappl_printer_t* printer) {
  UnnumberedPrinter& created = t_unnumbered;
  if (created.printerId == nullptr) return;  // a printer loaded with its id
  ippSetInteger(created.attributes, &created.printerId, 0, papplPrinterGetID(printer));
  created = {};
}

}  // namespace pelcor::app

extern "C" __attribute__((visibility("default"))) ipp_attribute_t* ippAddInteger(ipp_t* ipp, ipp_tag_t group,
                                                                                 ipp_tag_t valueTag, const char* name,
                                                                                 int value) {
  using namespace pelcor::app;
  static const auto libcupsOwn = reinterpret_cast<AddInteger>(dlsym(RTLD_NEXT, "ippAddInteger"));
  if (libcupsOwn == nullptr) return nullptr;
  const bool named = name != nullptr && valueTag == IPP_TAG_INTEGER;
  if (named && value < 1 && IsUpTime(name)) value = 1;
  ipp_attribute_t* added = libcupsOwn(ipp, group, valueTag, name, value);
  if (named && value == 0 && group == IPP_TAG_PRINTER && std::strcmp(name, "printer-id") == 0) {
    t_unnumbered = {ipp, added};
  }
  return added;
}
