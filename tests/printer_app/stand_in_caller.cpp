// Two small libraries for the build's check of libpappl's relocations
// (printer_app/stand_in_relocations.cmake), built from this file: the one
// with CALLS_OWN_COPY defined calls a hidden definition of _papplJobProcess
// of its own, directly, so no relocation names it; the other reaches an
// exported definition through the dynamic linker, as libpappl does (its
// address for a thread, and a call).
#include <cstddef>

extern "C" {

#ifdef CALLS_OWN_COPY
__attribute__((visibility("hidden"))) void* _papplJobProcess(void* job) { return job; }
#else
__attribute__((visibility("default"))) void* _papplJobProcess(void* job) { return job; }
#endif

using JobThread = void* (*)(void*);

__attribute__((visibility("default"))) JobThread ThreadFunction() { return _papplJobProcess; }

__attribute__((visibility("default"))) void* StartJob(void* job) { return _papplJobProcess(job); }

}  // extern "C"
