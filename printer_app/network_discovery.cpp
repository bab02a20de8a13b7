// PAPPL 1.3 lists DNS-SD printers (for the "add printer" web page and the
// autoadd sub-command) through avahi with the client it made at start-up,
// which is null when no avahi-daemon runs; avahi's browser then fails an
// assertion and aborts the whole server. This program defines the browser
// function itself: a null client gets no browser (PAPPL reports that it
// cannot browse and lists the other devices), any other call goes to
// avahi's own function.
#include <dlfcn.h>

#include <cerrno>

extern "C" {

struct AvahiClient;
struct AvahiServiceBrowser;
using AvahiBrowserNew = AvahiServiceBrowser* (*)(AvahiClient*, int, int, const char*, const char*, int,
                                                 void (*)(), void*);

// Same name and arguments as avahi-client's avahi_service_browser_new; the
// dynamic linker binds PAPPL's call to this definition first.
__attribute__((visibility("default"))) AvahiServiceBrowser* avahi_service_browser_new(
    AvahiClient* client, int interface, int protocol, const char* type, const char* domain, int flags,
    void (*callback)(), void* userdata) {
  if (client == nullptr) {
    errno = ENOTCONN;
    return nullptr;
  }
  static const auto avahiOwn = reinterpret_cast<AvahiBrowserNew>(dlsym(RTLD_NEXT, "avahi_service_browser_new"));
  if (avahiOwn == nullptr) return nullptr;
  return avahiOwn(client, interface, protocol, type, domain, flags, callback, userdata);
}

}  // extern "C"
