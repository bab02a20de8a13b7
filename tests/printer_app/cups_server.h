#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace pelcor::test {

// A real cupsd of its own, in the foreground on 127.0.0.1 at a free port,
// with every folder it keeps (configuration, spool, cache, state, logs,
// temporary files) in a fresh temporary folder: nothing touches the
// machine's own CUPS. No browsing, no DNS-SD, no sharing, no
// authentication. Jobs run as user lp when the test runs as root. The
// server stops and the folder goes when the object does.
class CupsServer {
 public:
  CupsServer();
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  bool Running() { return server_ && server_->Running(); }
  int Port() const { return port_; }
  // "127.0.0.1:PORT", for the clients' -h.
  std::string Address() const;
  const std::filesystem::path& Folder() const { return folder_; }
  // The PPD cupsd keeps for a queue.
  std::filesystem::path PpdOf(const std::string& queue) const;
  // The end of cupsd's error log (at debug level), for failure messages.
  std::string ErrorLog() const;

  // A CUPS client program (lpadmin, lp, lpstat, cancel, by name) run
  // against this server only.
  ProcessResult Client(const std::string& program, const std::vector<std::string>& args) const;

  // The queue's job-state keyword ("completed", ...), "" when cupsd did not
  // answer.
  std::string JobState(int jobId) const;
  // Waits until the job has ended (completed, canceled or aborted); its
  // last state.
  std::string WaitForJobEnd(int jobId, std::chrono::seconds limit) const;

 private:
  void WriteConfiguration() const;

  std::filesystem::path folder_;
  int port_ = 0;
  std::optional<ChildProcess> server_;
};

// The job id from what lp printed ("request id is Receipt-3 (1 file(s))");
// 0 when there is none.
int JobIdFromLp(const std::string& lpOutput);

}  // namespace pelcor::test
