#include "admin_auth.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <utility>

#include "admin_password.h"
#include "app.h"

namespace pelcor::app {

namespace {

namespace fs = std::filesystem;

struct Credentials {
  std::string name;
  std::string password;
};

std::string ReadWholeText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name and password of an "Authorization: Basic ..." field.
std::optional<Credentials> BasicCredentials(http_t* http) {
  const char* field = httpGetField(http, HTTP_FIELD_AUTHORIZATION);
  if (field == nullptr || std::strncmp(field, "Basic ", 6) != 0) return std::nullopt;
  const char* encoded = field + 6;
  while (*encoded == ' ') ++encoded;
  char decoded[512];
  int length = sizeof decoded - 1;
  httpDecode64_2(decoded, &length, encoded);
  if (length <= 0) return std::nullopt;
  const std::string text(decoded, static_cast<std::size_t>(length));
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return Credentials{text.substr(0, colon), text.substr(colon + 1)};
}

// Checked in place of a missing administrator's hash, so that a wrong name
// costs as long as a wrong password and does not show which names exist.
const std::string& HashOfNobody() {
  static const std::string hash = HashPassword("no administrator has this password");
  return hash;
}

http_status_t CheckAdministrator(pappl_client_t* client, const char*, gid_t, void* data) {
  const auto* passwordFile = static_cast<const std::string*>(data);
  const std::string stored = ReadWholeText(*passwordFile);
  if (stored.empty()) {
    papplLogClient(client, PAPPL_LOGLEVEL_WARN,
                   "Administration refused: no administrator password is set (%s); use the control socket.",
                   passwordFile->c_str());
    return HTTP_STATUS_FORBIDDEN;
  }
  const std::optional<Credentials> given = BasicCredentials(papplClientGetHTTP(client));
  if (!given) return HTTP_STATUS_UNAUTHORIZED;
  const bool validName = ValidAdministratorName(given->name);
  const std::optional<std::string> hash = validName ? StoredHash(stored, given->name) : std::nullopt;
  const bool matches = PasswordMatches(given->password, hash.value_or(HashOfNobody()));
  if (!hash || !matches) {
    papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Administrator login as \"%s\" refused.",
                   validName ? given->name.c_str() : "(invalid name)");
    return HTTP_STATUS_UNAUTHORIZED;
  }
  papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Administrator \"%s\" logged in.", given->name.c_str());
  return HTTP_STATUS_CONTINUE;
}

// A line from standard input, without echo when it is a terminal.
std::optional<std::string> ReadSecretLine(const char* prompt) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!got) return std::nullopt;
  return line;
}

// Writes text to path through a new file renamed over it, so that the
// server never reads half a file and the file is never open to others.
bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = fchmod(fd, 0600) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

void RequireAdministratorLogin(pappl_system_t* system, const std::string& passwordFile) {
  // The callback keeps this string for the life of the process.
  static std::string file;
  file = passwordFile;
  papplSystemSetAuthCallback(system, "Basic", CheckAdministrator, &file);
}

int SetAdministratorPassword(int argc, char* argv[]) {
  std::string passwordFile;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "admin-password") continue;
    if (arg == "-o" && i + 1 < argc && std::strncmp(argv[i + 1], "admin-password-file=", 20) == 0) {
      passwordFile = argv[++i] + 20;
    } else if (name.empty() && arg[0] != '-') {
      name = arg;
    } else {
      name.clear();
      break;
    }
  }
  if (passwordFile.empty()) passwordFile = DefaultAdminPasswordFile();
  if (!ValidAdministratorName(name)) {
    std::fprintf(stderr, "usage: %s admin-password [-o admin-password-file=FILE] NAME\n"
                         "NAME: letters, digits, '.', '_' and '-'; the password is read from standard input.\n",
                 kProgramName);
    return 2;
  }
  const std::optional<std::string> password = ReadSecretLine("Password: ");
  if (!password || password->empty()) {
    std::fprintf(stderr, "%s: no password given\n", kProgramName);
    return 1;
  }
  const std::string hash = HashPassword(*password);
  std::error_code ignored;
  fs::create_directories(fs::path(passwordFile).parent_path(), ignored);
  if (hash.empty() || !ReplaceFile(passwordFile, WithHash(ReadWholeText(passwordFile), name, hash))) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgramName, passwordFile.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("Administrator %s's password is set in %s.\n", name.c_str(), passwordFile.c_str());
  return 0;
}

}  // namespace pelcor::app

#if PELCOR_APP_PAPPL_1_3_STAND_INS
// PAPPL 1.3 asks every request from another host for TLS once an
// authentication callback is set, printing included; this server has no
// TLS, so printing from the network would stop. Requests that PAPPL opens
// to every host (allowRemote: printing, a job's own status and
// cancelling) are let through here as PAPPL lets them through without
// authentication; administration goes on to PAPPL's own check, which
// allows the control socket, sends loopback clients to CheckAdministrator
// and refuses other hosts.
extern "C" __attribute__((visibility("default"))) http_status_t _papplClientIsAuthorizedForGroup(
    pappl_client_t* client, bool allowRemote, const char* group, gid_t groupId) {
  if (allowRemote) return HTTP_STATUS_CONTINUE;
  using Function = http_status_t (*)(pappl_client_t*, bool, const char*, gid_t);
  static const auto papplOwn = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "_papplClientIsAuthorizedForGroup"));
  return papplOwn != nullptr ? papplOwn(client, allowRemote, group, groupId) : HTTP_STATUS_FORBIDDEN;
}
#endif
