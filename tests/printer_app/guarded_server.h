#pragma once

// pelcor-printer-app set up as an administrator would: an administrator's
// password set with the admin-password sub-command, the control socket in
// a folder of its own. The server may run inside a network namespace
// (through a command prefix such as "ip netns exec NAME") and as a
// service would (STATE_DIRECTORY set). Everything lives in a fresh
// temporary folder, gone with the object.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace pelcor::test {

inline constexpr const char* kAdminName = "boss";
inline constexpr const char* kAdminPassword = "correct-horse-battery";

struct GuardedServerSetup {
  std::vector<std::string> prefix;      // run the server through this
  std::string listenHost = "127.0.0.1"; // an address the server listens on
  std::vector<std::string> options;     // more -o options (name=value)
  bool asService = false;               // STATE_DIRECTORY set as systemd would
};

class GuardedServer {
 public:
  explicit GuardedServer(GuardedServerSetup setup = {});
  ~GuardedServer();
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  bool Running() { return server_ && server_->Running(); }
  void Stop() { server_.reset(); }
  void Start();
  int Port() const { return port_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path StateDirectory() const { return folder_ / "state"; }
  std::filesystem::path ControlSocket() const;
  std::string Log() const;

  // ipp://HOST:PORT/ipp/system, with "name:password@" when given.
  std::string SystemUri(const std::string& userPass = "") const;
  // The same service through the control socket.
  std::string ControlSystemUri() const;
  std::string PrinterUri(const std::string& name) const;

  // A sub-command through the control socket, as the server's own user.
  ProcessResult Command(std::vector<std::string> args) const;
  // The printers' names, asked through the control socket.
  std::vector<std::string> PrinterNames() const;

 private:
  GuardedServerSetup setup_;
  std::filesystem::path folder_;
  int port_ = 0;
  std::optional<ChildProcess> server_;
};

// Runs argv as user nobody (group nogroup, no other groups).
std::vector<std::string> AsNobody(std::vector<std::string> argv);

// ipptool -t on one of this folder's test files with name=value definitions;
// the IPP status ipptool reported ("" when it got none).
struct IpptoolAnswer {
  ProcessResult run;
  std::string status;  // e.g. "successful-ok", "client-error-not-authenticated"
  bool Passed() const { return run.exitCode == 0; }
};
IpptoolAnswer Ipptool(const std::vector<std::string>& prefix, const std::string& uri, const std::string& testFile,
                      const std::vector<std::pair<std::string, std::string>>& definitions);

// curl as a browser would use the web forms: the HTTP status and the body.
struct WebReply {
  int status = 0;
  std::string body;
};
WebReply WebRequest(const std::vector<std::string>& prefix, const std::string& url,
                    const std::vector<std::pair<std::string, std::string>>& form = {}, const std::string& userPass = "");
// The CSRF token ("session") of the first form in a page; "" when none.
std::string FormToken(const std::string& page);

}  // namespace pelcor::test
