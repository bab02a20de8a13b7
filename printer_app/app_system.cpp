// The system behind the server: where it keeps its state and spool, where
// it listens, what it logs, who may administer it and where capture files
// may go. Outside a service the defaults follow the user running it; under
// systemd the unit's StateDirectory is used.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "admin_auth.h"
#include "app.h"
#include "capture_folder.h"
#include "escpos_commands.h"
#include "escpos_page.h"
#include "job_journal.h"
#include "live_state.h"
#include "raw_ports.h"
#include "state_saving.h"
#include "web_pages.h"

namespace pelcor::app {

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultPort = 8000;
constexpr int kStatusPollSeconds = 5;

std::string Option(const char* name, int count, cups_option_t* options, const std::string& fallback) {
  const char* value = cupsGetOption(name, count, options);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Root keeps its state in /var/lib, a user under ~/.config; systemd names
// the folder it prepared in STATE_DIRECTORY.
std::string DefaultStateFile() {
  const std::string fileName = std::string(kProgramName) + ".state";
  if (const std::string dir = Environment("STATE_DIRECTORY"); !dir.empty()) return dir + "/" + fileName;
  if (getuid() == 0) return std::string("/var/lib/") + kProgramName + "/" + fileName;
  if (const std::string dir = Environment("XDG_CONFIG_HOME"); !dir.empty()) return dir + "/" + fileName;
  if (const std::string home = Environment("HOME"); !home.empty()) return home + "/.config/" + fileName;
  return "/tmp/" + fileName + "." + std::to_string(getuid());
}

std::string DefaultSpoolDirectory() {
  if (getuid() == 0) return std::string("/var/spool/") + kProgramName;
  const std::string tmp = Environment("TMPDIR");
  return (tmp.empty() ? std::string("/tmp") : tmp) + "/" + kProgramName + "." + std::to_string(getuid());
}

pappl_loglevel_t ParseLogLevel(const std::string& text) {
  if (text == "debug") return PAPPL_LOGLEVEL_DEBUG;
  if (text == "info") return PAPPL_LOGLEVEL_INFO;
  if (text == "error") return PAPPL_LOGLEVEL_ERROR;
  if (text == "fatal") return PAPPL_LOGLEVEL_FATAL;
  return PAPPL_LOGLEVEL_WARN;
}

bool MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgramName, folder.c_str(), error.message().c_str());
    return false;
  }
  return true;
}

// 0 asks for any free port (see EphemeralPort).
int ParsePort(const std::string& text) {
  char* end = nullptr;
  const long port = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || port < 0 || port > 65535) return -1;
  return static_cast<int>(port);
}

// A size such as "64M", "1G", "500K" or a plain number of bytes; 0 when
// the text is not one.
std::uint64_t ParseSize(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str() || errno != 0 || text[0] == '-') return 0;
  const std::string unit(end);
  int shift = 0;
  if (unit == "K" || unit == "k") shift = 10;
  else if (unit == "M" || unit == "m") shift = 20;
  else if (unit == "G" || unit == "g") shift = 30;
  else if (!unit.empty()) return 0;
  if (number > (~0ull >> shift)) return 0;
  return static_cast<std::uint64_t>(number) << shift;
}

// The spool's limits: -o max-job-size=SIZE (one document) and
// -o max-spool-size=SIZE (all documents waiting or printing).
bool ReadDocumentLimits(int count, cups_option_t* options) {
  DocumentLimits limits;
  const std::string job = Option("max-job-size", count, options, "");
  const std::string all = Option("max-spool-size", count, options, "");
  if (!job.empty()) limits.maxJobBytes = ParseSize(job);
  if (!all.empty()) limits.maxSpoolBytes = ParseSize(all);
  if (limits.maxJobBytes == 0 || limits.maxSpoolBytes == 0) {
    std::fprintf(stderr, "%s: max-job-size and max-spool-size take a size such as 64M or 1G\n", kProgramName);
    return false;
  }
  SetDocumentLimits(limits);
  return true;
}

// -o raster-encoding=compact|plain: compact raster (white rows fed, bands
// only as wide as their ink) unless plain full-width bands are asked for.
bool ReadRasterEncoding(int count, cups_option_t* options) {
  const std::string encoding = Option("raster-encoding", count, options, "compact");
  if (encoding != "compact" && encoding != "plain") {
    std::fprintf(stderr, "%s: raster-encoding takes compact or plain\n", kProgramName);
    return false;
  }
  SetCompactRaster(encoding == "compact");
  return true;
}

// -o drawer-pulse=ON,OFF: the cash drawer's pulse in ms, for drawers that
// want other than 50 ms on, 500 ms off.
bool ReadDrawerPulse(int count, cups_option_t* options) {
  const std::string given = Option("drawer-pulse", count, options, "");
  if (given.empty()) return true;
  const auto pulse = escpos::ParseDrawerPulseTimes(given);
  if (!pulse) {
    std::fprintf(stderr, "%s: drawer-pulse takes ON,OFF: two times in ms from 0 to 510\n", kProgramName);
    return false;
  }
  SetDrawerPulse(pulse->onMs, pulse->offMs);
  return true;
}

// PAPPL's own raw listener is never used: each printer has a raw port of
// this program's instead (raw_ports.h).
pappl_soptions_t SystemOptions() {
  return PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_NO_TLS;
}

// PAPPL's raw-socket=on would open port 9100 and up on every address and
// take jobs it never prints: refused, pointing at the printers' own ports.
bool RefuseRawSocket(int count, cups_option_t* options) {
  const std::string rawSocket = Option("raw-socket", count, options, "off");
  if (rawSocket == "off" || rawSocket == "no" || rawSocket == "false") return true;
  std::fprintf(stderr,
               "%s: raw-socket is not supported; give each printer its own raw ESC/POS port instead: "
               "%s modify -d PRINTER -o %s=9100\n",
               kProgramName, kProgramName, kRawPortOption);
  return false;
}

// -o raw-idle-timeout=SECONDS: how long a terminal on a raw port may stay
// quiet before its job counts as whole (1 to 3600).
bool ReadRawPortSettings(int count, cups_option_t* options, const std::string& listen, RawPortSettings& settings) {
  settings.listenHost = listen;
  const std::string idle = Option("raw-idle-timeout", count, options, std::to_string(kDefaultRawIdleSeconds));
  char* end = nullptr;
  const long seconds = std::strtol(idle.c_str(), &end, 10);
  if (end == idle.c_str() || *end != '\0' || seconds < 1 || seconds > 3600) {
    std::fprintf(stderr, "%s: raw-idle-timeout takes a number of seconds from 1 to 3600\n", kProgramName);
    return false;
  }
  settings.idleSeconds = static_cast<int>(seconds);
  return true;
}

// PAPPL's own "port 0" tries 8000 upwards; scripts and tests starting
// several servers want the kernel's choice instead. The kernel picks a port
// free on every IPv4 address for a socket bound to none in particular; the
// socket closes at once (it never listens), and the server binds the port
// right after (a port taken meanwhile is tried again, see
// CreateListeningSystem).
int EphemeralPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// A system listening on the port (0: a free one), or null.
pappl_system_t* CreateListeningSystem(pappl_soptions_t options, int requestedPort, const std::string& listen,
                                      const std::string& spool, const std::string& logFile,
                                      pappl_loglevel_t logLevel) {
  constexpr int kEphemeralAttempts = 5;
  const int attempts = requestedPort == 0 ? kEphemeralAttempts : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int port = requestedPort == 0 ? EphemeralPort() : requestedPort;
    if (port <= 0) break;
    pappl_system_t* system = papplSystemCreate(options, "pelcor printers", port, "_print,_universal", spool.c_str(),
                                               logFile.c_str(), logLevel, nullptr, false);
    if (system == nullptr) return nullptr;
    // "*" listens on every address; any other name on that name's addresses.
    if (papplSystemAddListeners(system, listen == "*" ? nullptr : listen.c_str())) return system;
    papplSystemDelete(system);
  }
  std::fprintf(stderr, "%s: cannot listen on %s port %d\n", kProgramName, listen.c_str(), requestedPort);
  return nullptr;
}

// One line that scripts can read the port from (with server-port=0 the
// port is known only now); the log has it too.
void AnnounceListener(pappl_system_t* system, const std::string& listen) {
  const int port = papplSystemGetHostPort(system);
  std::printf("%s: listening on %s:%d\n", kProgramName, listen.c_str(), port);
  std::fflush(stdout);
  papplLog(system, PAPPL_LOGLEVEL_INFO, "Listening on %s:%d.", listen.c_str(), port);
}

// PAPPL calls this after creating or loading a printer.
void OnPrinterCreated(pappl_printer_t* printer, void* context) {
  GiveNewPrinterItsId(printer);
  InitialiseNewPrinter(printer, context);
}

std::string AdminPasswordFileBeside(const std::string& stateFile) {
  return (fs::path(stateFile).parent_path() / (std::string(kProgramName) + ".admin-password")).string();
}

// A server confines its capture files to a folder when told one, and
// always when systemd runs it as a service (STATE_DIRECTORY set): then the
// folder is "captures" in its state.
std::string CaptureFolderOption(int count, cups_option_t* options) {
  const std::string stateDirectory = Environment("STATE_DIRECTORY");
  return Option("capture-directory", count, options, stateDirectory.empty() ? "" : stateDirectory + "/captures");
}

bool ConfineCaptures(const std::string& folder) {
  if (folder.empty()) return true;
  std::string why;
  const std::string resolved = PrepareCaptureFolder(folder, why);
  if (resolved.empty()) {
    std::fprintf(stderr, "%s: capture-directory: %s\n", kProgramName, why.c_str());
    return false;
  }
  ConfineCapturesTo(resolved);
  return true;
}

// Every printer is made, or loaded from the state file, through the driver
// callback: a device that may not be used here stops it before it exists.
bool ConfigureDriverOfAllowedDevice(pappl_system_t* system, const char* driverName, const char* deviceUri,
                                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** driverAttrs,
                                    void* context) {
  if (const std::string why = CaptureRefusal(deviceUri != nullptr ? deviceUri : "", CaptureFolder()); !why.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer with device %s refused: %s.", deviceUri, why.c_str());
    return false;
  }
  return ConfigureDriver(system, driverName, deviceUri, deviceId, data, driverAttrs, context);
}

}  // namespace

std::string DefaultAdminPasswordFile() { return AdminPasswordFileBeside(DefaultStateFile()); }

pappl_system_t* CreateSystem(int numOptions, cups_option_t* options, void*) {
  const int port = ParsePort(Option("server-port", numOptions, options, std::to_string(kDefaultPort)));
  if (port < 0) {
    std::fprintf(stderr, "%s: server-port must be a number from 0 (any free port) to 65535\n", kProgramName);
    return nullptr;
  }
  const std::string listen = Option("listen-hostname", numOptions, options, "localhost");
  const std::string spool = Option("spool-directory", numOptions, options, DefaultSpoolDirectory());
  const std::string logFile = Option("log-file", numOptions, options, "-");
  const pappl_loglevel_t logLevel = ParseLogLevel(Option("log-level", numOptions, options, "warn"));
  RawPortSettings rawPorts;
  if (!RefuseRawSocket(numOptions, options) || !ReadRawPortSettings(numOptions, options, listen, rawPorts)) {
    return nullptr;
  }
  const std::string stateFile = Option("state-file", numOptions, options, DefaultStateFile());

  const std::string adminPasswordFile =
      Option("admin-password-file", numOptions, options, AdminPasswordFileBeside(stateFile));

  if (!MakeFolder(spool) || !MakeFolder(fs::path(stateFile).parent_path())) return nullptr;
  SetSpoolFolder(spool);
  if (!ReadDocumentLimits(numOptions, options) || !ReadRasterEncoding(numOptions, options) ||
      !ReadDrawerPulse(numOptions, options)) {
    return nullptr;
  }
  if (!ConfineCaptures(CaptureFolderOption(numOptions, options))) return nullptr;

  pappl_system_t* system = CreateListeningSystem(SystemOptions(), port, listen, spool, logFile, logLevel);
  if (system == nullptr) return nullptr;
  AnnounceListener(system, listen);
  LimitIncomingRequests(system);

  RegisterPictureFilters(system);
  RegisterRasterDocumentFilters(system);
  RegisterTextFilter(system);
  RegisterPdfFilter(system);
  RegisterDocumentTyping(system);
  RegisterWebInterface(system);
  papplSystemSetPrinterDrivers(system, DriverCount(), Drivers(), AutoAddDriver, OnPrinterCreated,
                               ConfigureDriverOfAllowedDevice, nullptr);
  RequireAdministratorLogin(system, adminPasswordFile);
  if (!CaptureFolder().empty()) {
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Capture files only in %s.", CaptureFolder().c_str());
  }
  pappl_version_t version{};
  std::strncpy(version.name, kProgramName, sizeof version.name - 1);
  std::strncpy(version.sversion, kVersion, sizeof version.sversion - 1);
  version.version[0] = 1;
  papplSystemSetVersions(system, 1, &version);
  papplSystemSetFooterHTML(system, kFooterHtml);
  // PAPPL's saved jobs are left out: the journal queues them again.
  LoadStateWithoutActiveJobs(system, stateFile);
  RestoreJournal(system);
  SaveStateCoalesced(system, stateFile);
  StartJournalSweep(system);
  WatchForShutdown(system);
  StartLiveState(system);
  StartRawPorts(system, rawPorts);
  StartStatusPolling(system, kStatusPollSeconds);
  StartCleaningJobHistory(system);
  for (const std::string& name : StandInsNotInUse()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The program's %s is not in use: the fault it mends is back.", name.c_str());
  }
  const std::vector<std::string> unreached = StandInsLibpapplDoesNotReach();
  for (const std::string& problem : unreached) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "libpappl does not reach the program's %s: that stand-in is not in use.",
             problem.c_str());
  }
  if (unreached.empty()) papplLog(system, PAPPL_LOGLEVEL_INFO, "libpappl reaches every stand-in through the dynamic linker.");
  return system;
}

}  // namespace pelcor::app
