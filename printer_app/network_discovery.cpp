// Network discovery of printers through PAPPL's dnssd and snmp schemes.
// Listing dnssd devices aborts the whole program inside avahi's browser
// when no avahi-daemon runs, and listing snmp devices broadcasts on every
// network: the web page "add printer" and the autoadd sub-command list
// everything. So both listings are off unless asked for, and dnssd stays
// off without a running daemon.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app.h"

namespace pelcor::app {

namespace {

constexpr const char* kAvahiSocket = "/run/avahi-daemon/socket";

bool AvahiDaemonAnswers() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kAvahiSocket, sizeof address.sun_path - 1);
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

bool RefuseOpen(pappl_device_t* device, const char* uri, const char*) {
  papplDeviceError(device, "%s: network discovery is switched off (-o network-discovery=on).", uri);
  return false;
}

void CloseNothing(pappl_device_t*) {}
ssize_t ReadNothing(pappl_device_t*, void*, size_t) { return -1; }
ssize_t WriteNothing(pappl_device_t*, const void*, size_t) { return -1; }

// The scheme stays known (printers saved with it still load) but lists
// nothing and opens nothing.
void SwitchOff(const char* scheme) {
  papplDeviceAddScheme(scheme, PAPPL_DEVTYPE_CUSTOM_NETWORK, nullptr, RefuseOpen, CloseNothing, ReadNothing,
                       WriteNothing, nullptr, nullptr);
}

}  // namespace

void EnsureBuiltInSchemes() {
  // Any look-up of a non-file scheme fills the list with PAPPL's own.
  papplDeviceIsSupported("socket://localhost");
}

void SetNetworkDiscovery(bool wanted) {
  EnsureBuiltInSchemes();
  if (!wanted || !AvahiDaemonAnswers()) SwitchOff("dnssd");
  if (!wanted) SwitchOff("snmp");
}

}  // namespace pelcor::app
