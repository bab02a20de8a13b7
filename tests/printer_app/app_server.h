#pragma once

#include <cups/ipp.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scoped_env.h"

namespace pelcor::test {

// A fresh folder under the temporary directory, named prefix-XXXXXX, that
// only its owner may enter.
std::filesystem::path MakeTempFolder(const std::string& prefix);

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int FreeLoopbackPort();

// pelcor-printer-app serving on 127.0.0.1 at a free port, with everything
// it keeps (state, spool, its control socket, its log) in a fresh temporary
// folder. PAPPL's main loop puts the control socket under /run when run as
// root; SNAP_COMMON moves it (and the test's sub-commands find it there).
// The server stops and the folder goes when the object does.
class AppServer {
 public:
  // extraOptions: more "name=value" server options (-o each).
  explicit AppServer(const std::vector<std::string>& extraOptions = {}) : AppServer(FreeLoopbackPort(), extraOptions) {}
  // server-port=0 lets the server take a port itself; Port() is then the
  // one it announced on its standard output (0 when it announced none).
  explicit AppServer(int port, const std::vector<std::string>& extraOptions = {});
  // A server started again on the folder an earlier one used (its state,
  // spool and log), at a port of its own; the folder stays when this object
  // goes (its first server's object removes it).
  struct SameFolder {
    std::filesystem::path folder;
  };
  explicit AppServer(const SameFolder& earlier);
  ~AppServer();
  AppServer(const AppServer&) = delete;
  AppServer& operator=(const AppServer&) = delete;

  int Port() const { return port_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path SpoolFolder() const { return folder_ / "spool"; }
  std::string PrinterUri(const std::string& name) const;
  bool Running() { return server_ && server_->Running(); }
  // The server's process id (-1 when it did not start).
  int Pid() const { return server_ ? server_->Pid() : -1; }
  // Ends the server at once (SIGKILL), as a crash or a power loss would.
  void Kill();
  // Asks the server to stop (SIGTERM) and waits up to `limit` for it to
  // end: how long it took, or nullopt when it did not end in time (it is
  // killed then).
  std::optional<std::chrono::milliseconds> StopCleanly(std::chrono::milliseconds limit);
  std::string Log() const;
  // What the server printed on its standard output and error.
  std::string Output() const;

  // One sub-command of the program (add, submit, jobs, ...) against this
  // server.
  ProcessResult Command(std::vector<std::string> args) const;
  // Adds a printer; empty on success, else what the program said.
  std::string AddPrinter(const std::string& name, const std::string& driver, const std::string& deviceUri) const;

 private:
  void Start(const std::vector<std::string>& extraOptions);

  std::filesystem::path folder_;
  bool ownsFolder_ = true;
  std::optional<ScopedEnv> snapCommon_;  // SNAP_COMMON names folder_ while the server runs
  int port_ = 0;
  std::optional<ChildProcess> server_;
};

// A TCP connection to 127.0.0.1:port whose reads and writes give up after
// `timeout`: its descriptor, which the caller closes, or -1.
int ConnectToLoopback(int port, std::chrono::seconds timeout);

// GET path from 127.0.0.1:port; the status code and the body (a chunked
// body joined), or 0 and "" when no whole answer came.
struct HttpReply {
  int status = 0;
  std::string body;
};
HttpReply HttpGet(int port, const std::string& path);

// A request to one printer of the server on 127.0.0.1 (printer-uri and
// requesting-user-name filled in), or to the system (system-uri).
ipp_t* NewPrinterRequest(int port, const std::string& printer, ipp_op_t operation);
ipp_t* NewSystemRequest(int port, ipp_op_t operation);
// Sends the request (libcups frees it) to the printer's resource
// ("/ipp/print/NAME") or the system's ("/ipp/system"); the answer, which the
// caller deletes, or null when none came within the time limit.
ipp_t* SendRequest(int port, ipp_t* request, const std::string& resource, std::chrono::seconds limit);

// The ipptool file that sends one document with Print-Job and waits until
// its job has ended (filename, format, jobname and the job's options).
inline const std::filesystem::path kPrintAndWaitTest =
    std::filesystem::path(PRINTER_APP_TEST_DIR) / "print_and_wait.test";

// ipptool on a test file, with -t -v and name=value definitions.
ProcessResult RunIpptool(const std::string& uri, const std::filesystem::path& testFile,
                         const std::vector<std::pair<std::string, std::string>>& definitions,
                         const std::string& workingFolder = "");

// Sends one Print-Job to the printer and returns at once, without waiting
// for the job to print: the job's id, or 0 when the server refused it.
int SubmitJob(int port, const std::string& printer, const std::filesystem::path& file, const std::string& format,
              const std::string& jobName);
// The same, with the server's status code for the request.
struct SubmitAnswer {
  bool answered = false;  // false: no connection, or it dropped before an answer
  ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
  int jobId = 0;
};
SubmitAnswer SubmitJobAnswer(int port, const std::string& printer, const std::filesystem::path& file,
                             const std::string& format, const std::string& jobName);

// True when a Get-Printer-Attributes for the printer is answered within
// `limit` (a server that hangs does not hold the caller).
bool PrinterAnswers(int port, const std::string& printer, std::chrono::milliseconds limit);

// A job's state and reasons as keywords ("processing", {"printer-stopped"});
// the state is empty when the server did not answer.
struct JobStatus {
  std::string state;
  std::vector<std::string> reasons;
  std::string message;
};
JobStatus GetJobStatus(int port, const std::string& printer, int jobId);

// The job-state keyword of the last job that an ipptool run reported.
std::string LastJobState(const std::string& ipptoolOutput);

// How many times `part` occurs in `text`, overlapping ones counted.
std::size_t CountOf(const std::string& text, const std::string& part);

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);
// Waits until the file exists and keeps its size for a moment.
bool WaitForSettledFile(const std::filesystem::path& path, std::chrono::milliseconds limit);

}  // namespace pelcor::test
