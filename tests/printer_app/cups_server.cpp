/*
 * Runs a private cupsd for a test and gives the test ways to use it. The constructor makes a
 * folder, picks a port, writes both configuration files from these, then starts the daemon and
 * waits for it to answer HTTP. After that, client programs are pointed at the same address by
 * option, while job states are asked for directly over IPP. The folder must outlive the daemon,
 * which keeps its spool, logs and PPDs there.
 */
#include "cups_server.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "app_server.h"

namespace pelcor::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path MakeSharedTempFolder() {
  const fs::path folder = MakeTempFolder("pelcor-cups");
  // Filters and backends run as another user, who must reach the spool.
  chmod(folder.c_str(), 0755);
  return folder;
}

// An id without an account entry, as can happen in a container, becomes its number as text: 1234
// gives "1234".
std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// Who jobs run as: cupsd started by root runs filters and backends as an
// unprivileged user (lp, in lp's own group); started by anyone else, as
// that user.
std::string RunAsLines() {
  if (geteuid() != 0) {
    const std::string group = GroupName(getegid());
    return "User " + UserName(geteuid()) + "\nGroup " + group + "\nSystemGroup " + group + "\n";
  }
  // Without an lp account the pair falls back to nobody and nogroup.
  const passwd* lp = getpwnam("lp");
  const std::string group = lp != nullptr ? GroupName(lp->pw_gid) : "nogroup";
  return std::string("User ") + (lp != nullptr ? "lp" : "nobody") + "\nGroup " + group + "\nSystemGroup root\n";
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// The sbin folders are searched because an ordinary user's PATH may lack them, and lpadmin is
// often there. If no folder has the program, its bare name is returned.
fs::path FindClient(const std::string& program) {
  for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
    const fs::path candidate = fs::path(folder) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

bool Ended(const std::string& state) { return state == "completed" || state == "canceled" || state == "aborted"; }

}  // namespace

CupsServer::CupsServer() : folder_(MakeSharedTempFolder()), port_(FreeLoopbackPort()) {
  WriteConfiguration();
  // -f keeps cupsd in the foreground, so the process held in server_ is the daemon itself and
  // stopping it works. -c and -s replace the system's own configuration files.
  server_.emplace(std::vector<std::string>{CUPSD_PROGRAM, "-f", "-c", (folder_ / "etc" / "cupsd.conf").string(), "-s",
                                           (folder_ / "etc" / "cups-files.conf").string()},
                  BackgroundServer((folder_ / "cupsd.out").string()));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Status 0 counts as no answer yet; any other status ends the wait. So does cupsd exiting or the
  // deadline passing, and neither is reported here: callers check Running().
  while (server_->Running() && HttpGet(port_, "/").status == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
}

CupsServer::~CupsServer() {
  // Members are destroyed only after this body, so the daemon is stopped explicitly before its
  // folder is removed.
  server_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void CupsServer::WriteConfiguration() const {
  for (const char* sub : {"etc", "spool", "cache", "state", "log", "tmp"}) fs::create_directories(folder_ / sub);
  // Set by chmod because the umask would trim a creation mode. Filters running as another user
  // need to write here; the sticky bit keeps users from deleting each other's files.
  chmod((folder_ / "tmp").c_str(), 01777);
  const std::string root = folder_.string();
  // Only this address; no browsing or DNS-SD; anyone may do anything (the
  // test is the only client).
  WriteFile(folder_ / "etc" / "cupsd.conf",
            "LogLevel debug\n"
            "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
            "Browsing No\n"
            "BrowseLocalProtocols none\n"
            "DefaultShared No\n"
            "DefaultAuthType None\n"
            "WebInterface No\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  WriteFile(folder_ / "etc" / "cups-files.conf",
            "ServerRoot " + root + "/etc\n"
            "RequestRoot " + root + "/spool\n"
            "CacheDir " + root + "/cache\n"
            "StateDir " + root + "/state\n"
            "TempDir " + root + "/tmp\n"
            "ErrorLog " + root + "/log/error_log\n"
            "AccessLog " + root + "/log/access_log\n"
            "PageLog " + root + "/log/page_log\n"
            "Printcap " + root + "/state/printcap\n" +
            RunAsLines());
}

std::string CupsServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

// cupsd keeps PPDs in "ppd" under its ServerRoot, which WriteConfiguration sets to the etc folder.
fs::path CupsServer::PpdOf(const std::string& queue) const { return folder_ / "etc" / "ppd" / (queue + ".ppd"); }

std::string CupsServer::ErrorLog() const {
  std::ifstream in(folder_ / "log" / "error_log");
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The log is at debug level: its end tells what went wrong.
  constexpr std::size_t kShown = 20000;
  // A log of 50000 bytes loses its first 30000, so the text after "..." may start mid-line.
  return log.size() <= kShown ? log : "...\n" + log.substr(log.size() - kShown);
}

ProcessResult CupsServer::Client(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<std::string> argv{FindClient(program).string(), "-h", Address()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, 60s);
}

std::string CupsServer::JobState(int jobId) const {
  http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (http == nullptr) return "";
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://" + Address() + "/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
  // cupsDoRequest frees the request, so only the response is deleted below. A null response is
  // harmless: no attribute is found and the state stays "".
  ipp_t* response = cupsDoRequest(http, request, "/");
  std::string state;
  if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM); attr != nullptr) {
    state = ippEnumString("job-state", ippGetInteger(attr, 0));
  }
  ippDelete(response);
  httpClose(http);
  return state;
}

std::string CupsServer::WaitForJobEnd(int jobId, std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string state = JobState(jobId);
  // An empty state is not an end, so a failed query is simply retried. On timeout the caller gets
  // the last state, such as "processing".
  while (!Ended(state) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    state = JobState(jobId);
  }
  return state;
}

int JobIdFromLp(const std::string& lpOutput) {
  std::smatch match;
  // The greedy \S+ runs to the last hyphen before digits, so "request id is front-desk-12 (1
  // file(s))" gives 12.
  if (!std::regex_search(lpOutput, match, std::regex("request id is \\S+-(\\d+)"))) return 0;
  return std::stoi(match[1]);
}

}  // namespace pelcor::test
