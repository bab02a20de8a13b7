// What a job is when its client does not say. PAPPL 1.3 recognises PDF,
// PostScript, JPEG, PNG and PWG/Apple raster by their first bytes, and asks
// this callback about anything else. Everything else is ESC/POS: a CUPS
// queue sends "lp -o raw" files as application/octet-stream, and so does
// "pelcor-printer-app submit" without a format; a POS program's receipt and
// plain text both print as they are on an ESC/POS printer.
#include "app.h"

namespace pelcor::app {

namespace {

const char* TypeAsRaw(const unsigned char*, size_t, void*) { return kRawFormat; }

}  // namespace

void RegisterDocumentTyping(pappl_system_t* system) { papplSystemSetMIMECallback(system, TypeAsRaw, nullptr); }

}  // namespace pelcor::app
