/*
 * Runs the printer application as a child process with an administrator's password and a control
 * socket in a private folder. The constructor makes the folders, has the program itself store the
 * password, picks a port and calls Start. Port, folders and password file outlast Stop, so a later
 * Start brings up the same server again. The free functions at the end run ipptool and curl as
 * children, if need be through a command prefix, and pick the answer out of their output.
 */
#include "guarded_server.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app_server.h"
#include "support/scoped_env.h"

namespace pelcor::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The mode is set in a separate step because create_directories takes none and leaves the result
// to the umask.
fs::path MakeFolder(const fs::path& path, fs::perms mode) {
  fs::create_directories(path);
  fs::permissions(path, mode);
  return path;
}

// A URI host naming a domain socket: its path with every '/' encoded.
std::string SocketHost(const fs::path& socket) {
  std::string host;
  // "/tmp/a.sock" becomes "%2Ftmp%2Fa.sock"; a plain slash would end the host part of the URI.
  for (const char c : socket.string()) host += c == '/' ? std::string("%2F") : std::string(1, c);
  return host;
}

}  // namespace

GuardedServer::GuardedServer(GuardedServerSetup setup) : setup_(std::move(setup)) {
  folder_ = MakeTempFolder("pelcor-guarded");
  // Other users may pass through (to files the tests make readable) but
  // not list or enter the server's own folders.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  MakeFolder(folder_ / "control", fs::perms::owner_all);
  MakeFolder(StateDirectory(), fs::perms::owner_all);
  // The unnamed stream closes with the statement, so the password is on disk before the shell
  // opens the file.
  std::ofstream(folder_ / "password") << kAdminPassword << "\n";
  // The shell is there only to redirect standard input. The arguments after the script become $0
  // to $3: the program, the password file to write, the administrator's name and the file to read.
  // Being passed as arguments, they are not parsed as shell code.
  const ProcessResult set = RunProcess(
      {"/bin/sh", "-c",
       std::string("exec \"$0\" admin-password -o admin-password-file=\"$1\" \"$2\" < \"$3\""), PELCOR_PRINTER_APP,
       (StateDirectory() / "admin-password").string(), kAdminName, (folder_ / "password").string()},
      30s);
  // Removed before the result is looked at, so the plain password goes away whether or not the
  // command worked.
  fs::remove(folder_ / "password");
  if (set.exitCode != 0) throw std::runtime_error("admin-password failed: " + set.output);
  port_ = FreeLoopbackPort();
  Start();
}

GuardedServer::~GuardedServer() {
  // The server has to end before its folder goes, or it could still be writing there during the
  // removal.
  server_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void GuardedServer::Start() {
  // The prefix comes first, so that it is the command that runs the server, as in "ip netns exec
  // NAME" followed by the program and its arguments.
  std::vector<std::string> argv = setup_.prefix;
  for (const std::string& arg : std::vector<std::string>{
           PELCOR_PRINTER_APP, "server", "-o", "server-port=" + std::to_string(port_), "-o",
        "listen-hostname=" + setup_.listenHost, "-o", "spool-directory=" + (folder_ / "spool").string(), "-o",
        "state-file=" + (StateDirectory() / "printers.state").string(), "-o",
        "admin-password-file=" + (StateDirectory() / "admin-password").string(), "-o",
        "log-file=" + (folder_ / "server.log").string(), "-o", "log-level=debug"}) {
    argv.push_back(arg);
  }
  for (const std::string& option : setup_.options) {
    argv.push_back("-o");
    argv.push_back(option);
  }
  // A socket file left by an earlier run would end the wait below at once, before the new server
  // is listening.
  fs::remove(ControlSocket());
  {
    // The child takes the environment as it is when it starts.
    ScopedEnv control("SNAP_COMMON", (folder_ / "control").string());
    // Optional, so that STATE_DIRECTORY is set only for a service. Both variables are in place
    // before the child starts, and their objects end with this block.
    std::optional<ScopedEnv> state;
    if (setup_.asService) state.emplace("STATE_DIRECTORY", StateDirectory().string());
    server_.emplace(argv, BackgroundServer((folder_ / "server.out").string()));
  }
  // The control socket comes up after the network listener.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Also ends when the server dies or 10 seconds have passed, without an error, so callers have to
  // ask Running() themselves.
  while (!fs::exists(ControlSocket()) && server_->Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
}

fs::path GuardedServer::ControlSocket() const { return folder_ / "control" / "pelcor-printer-app.sock"; }

std::string GuardedServer::Log() const {
  std::ifstream in(folder_ / "server.log");
  std::ifstream out(folder_ / "server.out");
  // The log file comes first, then what the server wrote to its output; a file that does not exist
  // adds nothing.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) +
         std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
}

std::string GuardedServer::SystemUri(const std::string& userPass) const {
  return "ipp://" + (userPass.empty() ? "" : userPass + "@") + setup_.listenHost + ":" + std::to_string(port_) +
         "/ipp/system";
}

std::string GuardedServer::ControlSystemUri() const { return "ipp://" + SocketHost(ControlSocket()) + "/ipp/system"; }

std::string GuardedServer::PrinterUri(const std::string& name) const {
  return "ipp://" + setup_.listenHost + ":" + std::to_string(port_) + "/ipp/print/" + name;
}

ProcessResult GuardedServer::Command(std::vector<std::string> args) const {
  // env sets the variable for the sub-command alone, so it finds this server's socket while the
  // test's own environment stays as it is.
  args.insert(args.begin(), {"/usr/bin/env", "SNAP_COMMON=" + (folder_ / "control").string(), PELCOR_PRINTER_APP});
  return RunProcess(args, 20s);
}

std::vector<std::string> GuardedServer::PrinterNames() const {
  std::istringstream lines(Command({"printers"}).output);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    // Empty lines are skipped, so output without any names gives an empty list.
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

// setpriv can change the user only when it is started with the privilege to do so, in practice as
// root.
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  return argv;
}

IpptoolAnswer Ipptool(const std::vector<std::string>& prefix, const std::string& uri, const std::string& testFile,
                      const std::vector<std::pair<std::string, std::string>>& definitions) {
  std::vector<std::string> argv = prefix;
  // ipptool gives up on its own after 10 seconds without progress; the 60 seconds below are the
  // outer limit for the whole run.
  for (const char* arg : {IPPTOOL_PROGRAM, "-t", "-v", "-T", "10"}) argv.emplace_back(arg);
  for (const auto& [name, value] : definitions) {
    argv.emplace_back("-d");
    argv.push_back(name + "=" + value);
  }
  argv.push_back(uri);
  argv.push_back((fs::path(PRINTER_APP_TEST_DIR) / testFile).string());
  IpptoolAnswer answer;
  answer.run = RunProcess(argv, 60s);
  const std::regex pattern("status-code = ([a-z-]+)");
  for (auto it = std::sregex_iterator(answer.run.output.begin(), answer.run.output.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    // Each match overwrites the one before, so the last status in the output is the one reported.
    answer.status = (*it)[1];
  }
  return answer;
}

WebReply WebRequest(const std::vector<std::string>& prefix, const std::string& url,
                    const std::vector<std::pair<std::string, std::string>>& form, const std::string& userPass) {
  std::vector<std::string> argv = prefix;
  // The -w format puts the HTTP status on a line of its own after the body: a body of "ok" arrives
  // as "ok", a newline and 200. The split below at the last newline therefore holds for bodies of
  // several lines too.
  for (const char* arg : {"/usr/bin/curl", "-s", "--max-time", "10", "-w", "\n%{http_code}"}) argv.emplace_back(arg);
  if (!userPass.empty()) {
    argv.emplace_back("-u");
    argv.push_back(userPass);
  }
  // Form data makes curl send a POST; with an empty form the request stays a GET. curl encodes the
  // value and takes the name as it stands.
  for (const auto& [name, value] : form) {
    argv.emplace_back("--data-urlencode");
    argv.push_back(name + "=" + value);
  }
  argv.push_back(url);
  const ProcessResult run = RunProcess(argv, 30s);
  WebReply reply;
  const std::size_t lastLine = run.output.rfind('\n');
  if (lastLine == std::string::npos) return reply;
  // curl writes 000 when it got no HTTP answer, which becomes status 0, the same as when there was
  // no output at all.
  reply.status = std::atoi(run.output.c_str() + lastLine + 1);
  reply.body = run.output.substr(0, lastLine);
  return reply;
}

std::string FormToken(const std::string& page) {
  std::smatch match;
  // Matches only when value follows name directly and is made of hexadecimal digits; an empty or
  // differently written token gives "".
  if (std::regex_search(page, match, std::regex("name=\"session\" value=\"([0-9a-fA-F]+)\""))) return match[1];
  return "";
}

}  // namespace pelcor::test
