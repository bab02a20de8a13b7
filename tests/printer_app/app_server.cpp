/*
 * Runs the printer application as a child process for tests and talks to it over loopback as a
 * client would. An AppServer prepares a folder, starts the server on it and waits until the port
 * and the control socket are up; the free functions then send HTTP or IPP requests to that port.
 * Failures to connect come back as empty or default answers, not exceptions, so tests check the
 * results. Helpers at the end read what ipptool and the server left behind.
 */
#include "app_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pelcor::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Opens a connection and drops it at once: enough to tell whether something is listening.
bool Connects(int port) {
  const int fd = ConnectToLoopback(port, 5s);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

}  // namespace

// Returns a connected socket that the caller must close, or -1 when the connection fails.
int ConnectToLoopback(int port, std::chrono::seconds timeout) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval limit{static_cast<time_t>(timeout.count()), 0};
  // The limits are set before connect because on Linux the send time-out also bounds the
  // connecting itself. They then hold for each later read and write, not for an exchange as a
  // whole.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

fs::path MakeTempFolder(const std::string& prefix) {
  // mkdtemp writes the chosen name over the six X's, so it needs a string it may change, and that
  // string is then the path.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the address is still 0, which asks the kernel to pick a free one. getsockname then
  // reads the choice back, which has to happen before the socket is closed.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The caller gets a number, not a reservation: the port is free again from here on.
  close(fd);
  return ntohs(address.sin_port);
}

namespace {

// The port in the server's "listening on 127.0.0.1:N" line; 0 until then.
int AnnouncedPort(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) return 0;
  return std::stoi(match[1]);
}

}  // namespace

// With port 0 the server picks its own port, and Start replaces the 0 with the number it
// announces.
AppServer::AppServer(int port, const std::vector<std::string>& extraOptions) : folder_(MakeTempFolder("pelcor-app")), port_(port) {
  Start(extraOptions);
}

// Starts a server on the folder of an earlier one, with the state and spool found there. This
// object does not own the folder, so its destructor leaves it alone. The port is chosen afresh.
AppServer::AppServer(const SameFolder& earlier) : folder_(earlier.folder), ownsFolder_(false), port_(0) { Start({}); }

// Ends the server with no chance to tidy up, and returns once it is no longer running, so that
// another can be started on the same folder.
void AppServer::Kill() {
  if (!Running()) return;
  kill(server_->Pid(), SIGKILL);
  while (server_->Running()) std::this_thread::sleep_for(5ms);
}

// Gives the time the server took to end after SIGTERM. Nullopt stands both for a server that was
// not running and for one that passed the limit; the latter is killed first, so none is left
// running either way.
std::optional<std::chrono::milliseconds> AppServer::StopCleanly(std::chrono::milliseconds limit) {
  if (!Running()) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  kill(server_->Pid(), SIGTERM);
  while (server_->Running()) {
    if (std::chrono::steady_clock::now() - start > limit) {
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

void AppServer::Start(const std::vector<std::string>& extraOptions) {
  // The control socket of an earlier server stays behind when it is killed.
  std::error_code ignored;
  // A leftover file would also satisfy the last wait below before the new server had made its own
  // socket. With no such file, removal does nothing.
  fs::remove(folder_ / "pelcor-printer-app.sock", ignored);
  // Set before the server starts, because its control socket is expected in this folder, and kept
  // until the destructor.
  snapCommon_.emplace("SNAP_COMMON", folder_.string());
  std::vector<std::string> args{PELCOR_PRINTER_APP, "server", "-o", "server-port=" + std::to_string(port_),
                                "-o", "listen-hostname=127.0.0.1", "-o",
                                "spool-directory=" + SpoolFolder().string(), "-o",
                                "state-file=" + (folder_ / "state" / "printers.state").string(), "-o",
                                "log-file=" + (folder_ / "server.log").string(), "-o", "log-level=debug",
                                // The tests read the bands of full-width pages; a test
                                // of compact raster asks for it among its options.
                                "-o", "raster-encoding=plain"};
  // These follow the defaults above, so a test that sets raster-encoding has its value after the
  // plain one.
  for (const std::string& option : extraOptions) args.insert(args.end(), {"-o", option});
  server_.emplace(args, BackgroundServer((folder_ / "server.out").string()));
  // One deadline of 10 s covers all three waits together. Running past it is not reported here:
  // Start simply returns, and a test has to ask whether the server is running.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Skipped when the caller chose the port. Otherwise the output file is read again every 20 ms
  // until the announcement is in it; a server that exits ends the wait early.
  while (port_ == 0 && server_->Running() && std::chrono::steady_clock::now() < deadline) {
    port_ = AnnouncedPort(Output());
    if (port_ == 0) std::this_thread::sleep_for(20ms);
  }
  while (!Connects(port_) && server_->Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  // The control socket comes up after the listener.
  while (!fs::exists(folder_ / "pelcor-printer-app.sock") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
}

AppServer::~AppServer() {
  // The process object goes first, while the folder and the variable it was started with still
  // exist.
  server_.reset();
  snapCommon_.reset();
  std::error_code ignored;
  // The error code keeps a failed removal from throwing out of a destructor.
  if (ownsFolder_) fs::remove_all(folder_, ignored);
}

std::string AppServer::PrinterUri(const std::string& name) const {
  return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + name;
}

std::string AppServer::Log() const {
  std::ifstream in(folder_ / "server.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AppServer::Output() const {
  std::ifstream in(folder_ / "server.out");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProcessResult AppServer::Command(std::vector<std::string> args) const {
  args.insert(args.begin(), PELCOR_PRINTER_APP);
  return RunProcess(args, 20s);
}

std::string AppServer::AddPrinter(const std::string& name, const std::string& driver,
                                  const std::string& deviceUri) const {
  const ProcessResult result = Command({"add", "-d", name, "-m", driver, "-v", deviceUri});
  // Empty means success, so a test can compare with "" and see the exit code and output when it
  // fails.
  return result.exitCode == 0 ? "" : "add failed (" + std::to_string(result.exitCode) + "): " + result.output;
}

namespace {

// An HTTP/1.1 chunked body as the bytes it carries; nullopt while it has
// not come to its last chunk.
std::optional<std::string> Unchunked(const std::string& body) {
  // In "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, five bytes are taken from 3, and
  // `at` moves to 1 + 2 + 5 + 2 = 10, where the size 0 ends the body.
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string::npos) return std::nullopt;
    // Sizes are hexadecimal: "1a" means 26 bytes. strtoul stops at the first character that is no
    // digit, so an extension after a semicolon is passed over.
    const std::size_t size = std::strtoul(body.substr(at, lineEnd - at).c_str(), nullptr, 16);
    if (size == 0) return out;
    // The chunk counts as here only with the line break after it, as `at` is moved past both.
    if (body.size() < lineEnd + 2 + size + 2) return std::nullopt;
    out += body.substr(lineEnd + 2, size);
    at = lineEnd + 2 + size + 2;
  }
}

// The answer once `raw` holds all of it (by its Content-Length, its last
// chunk, or, for a body of neither kind, the server having closed); nullopt
// while more is to come.
std::optional<HttpReply> WholeReply(const std::string& raw, bool closed) {
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  const std::string head = raw.substr(0, headEnd);
  const std::string body = raw.substr(headEnd + 4);
  HttpReply reply;
  std::smatch match;
  // The leading line break ties the match to the start of a header line. It also works for the
  // last header, whose own line break is not part of `head`.
  if (std::regex_search(head, match, std::regex("\r\nContent-Length: *(\\d+)", std::regex::icase))) {
    const std::size_t length = std::stoul(match[1]);
    if (body.size() < length) return std::nullopt;
    // Bytes past the stated length are left out of the body.
    reply.body = body.substr(0, length);
  } else if (std::regex_search(head, std::regex("\r\nTransfer-Encoding: *chunked", std::regex::icase))) {
    std::optional<std::string> whole = Unchunked(body);
    if (!whole) return std::nullopt;
    reply.body = std::move(*whole);
  } else if (closed) {
    reply.body = body;
  } else {
    return std::nullopt;
  }
  if (std::regex_search(head, match, std::regex("^HTTP/1\\.[01] (\\d{3})"))) reply.status = std::stoi(match[1]);
  return reply;
}

}  // namespace

// Returns a default reply when the connection, the sending or the answer fails, and closes the
// socket in each case after connecting.
HttpReply HttpGet(int port, const std::string& path) {
  const int fd = ConnectToLoopback(port, 10s);
  if (fd < 0) return {};
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  std::optional<HttpReply> reply;
  if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    // PAPPL keeps the connection open after its answer whatever the request
    // asks: read only as far as the answer goes.
    std::string raw;
    char buffer[16384];
    while (!reply) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) raw.append(buffer, static_cast<std::size_t>(got));
      // The whole text is looked at again after each read. An end, an error or a time-out counts
      // as closed, which completes a body of unstated length; one shorter than its Content-Length
      // stays incomplete and gives the default reply.
      reply = WholeReply(raw, got <= 0);
      if (got <= 0) break;
    }
  }
  close(fd);
  return reply.value_or(HttpReply{});
}

ProcessResult RunIpptool(const std::string& uri, const fs::path& testFile,
                         const std::vector<std::pair<std::string, std::string>>& definitions,
                         const std::string& workingFolder) {
  // The verbose output lists attributes, among them the job-state lines that LastJobState looks
  // for. The 20 s are ipptool's own time-out, while 120 s bound the whole run.
  std::vector<std::string> argv{IPPTOOL_PROGRAM, "-t", "-v", "-T", "20"};
  for (const auto& [name, value] : definitions) {
    argv.push_back("-d");
    argv.push_back(name + "=" + value);
  }
  argv.push_back(uri);
  argv.push_back(testFile.string());
  ChildSetup setup;
  setup.workingFolder = workingFolder;
  return RunProcess(argv, 120s, setup);
}

int SubmitJob(int port, const std::string& printer, const fs::path& file, const std::string& format,
              const std::string& jobName) {
  return SubmitJobAnswer(port, printer, file, format, jobName).jobId;
}

// The caller owns the request until it is sent. ippNewRequest has already put in the charset and
// language, which IPP wants ahead of the URI.
ipp_t* NewPrinterRequest(int port, const std::string& printer, ipp_op_t operation) {
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print/" + printer;
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
  return request;
}

ipp_t* NewSystemRequest(int port, ipp_op_t operation) {
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/system";
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
  return request;
}

// Takes over the request: cupsDoRequest frees it, and so does the path without a connection. The
// caller frees the response with ippDelete; it is null when no answer came.
ipp_t* SendRequest(int port, ipp_t* request, const std::string& resource, std::chrono::seconds limit) {
  http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (http == nullptr) {
    ippDelete(request);
    return nullptr;
  }
  httpSetTimeout(http, static_cast<double>(limit.count()), nullptr, nullptr);
  ipp_t* response = cupsDoRequest(http, request, resource.c_str());
  httpClose(http);
  return response;
}

namespace {

// A connection to the server on 127.0.0.1 and a request for one of its
// printers, with the printer's URI and the user already in it.
struct PrinterRequest {
  http_t* http = nullptr;
  ipp_t* request = nullptr;
  std::string resource;

  PrinterRequest(int port, const std::string& printer, ipp_op_t operation) : resource("/ipp/print/" + printer) {
    http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    // Without a connection `request` stays null, so users check `http` before they add attributes.
    if (http == nullptr) return;
    request = NewPrinterRequest(port, printer, operation);
  }
  // Closes the connection but leaves the request alone, because the libcups call that sends it
  // frees it.
  ~PrinterRequest() {
    if (http != nullptr) httpClose(http);
  }
  // A copy would close the same connection a second time.
  PrinterRequest(const PrinterRequest&) = delete;
  PrinterRequest& operator=(const PrinterRequest&) = delete;
};

}  // namespace

SubmitAnswer SubmitJobAnswer(int port, const std::string& printer, const fs::path& file, const std::string& format,
                             const std::string& jobName) {
  SubmitAnswer answer;
  PrinterRequest print(port, printer, IPP_OP_PRINT_JOB);
  if (print.http == nullptr) return answer;
  ippAddString(print.request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
  ippAddString(print.request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format.c_str());
  // libcups sends the request and frees it.
  ipp_t* response = cupsDoFileRequest(print.http, print.request, print.resource.c_str(), file.c_str());
  if (response != nullptr) {
    // Tells a server that refused the job from one that did not answer: a refusal has `answered`
    // and a status but no job id.
    answer.answered = true;
    answer.status = ippGetStatusCode(response);
    // The successful IPP statuses are 0 to 2, and this constant is the last of them, so jobs
    // accepted with ignored or conflicting attributes count too.
    if (answer.status <= IPP_STATUS_OK_CONFLICTING) {
      answer.jobId = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    }
  }
  ippDelete(response);
  return answer;
}

// True when the printer gives its state with a plain OK. The limit is turned into fractional
// seconds, 1500 ms into 1.5, and bounds each wait for data; connecting has its own limit of 10 s.
bool PrinterAnswers(int port, const std::string& printer, std::chrono::milliseconds limit) {
  PrinterRequest ask(port, printer, IPP_OP_GET_PRINTER_ATTRIBUTES);
  if (ask.http == nullptr) return false;
  // libcups gives up waiting for the answer once the time-out callback says so.
  httpSetTimeout(ask.http, std::chrono::duration<double>(limit).count(), [](http_t*, void*) { return 0; }, nullptr);
  ippAddString(ask.request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  ipp_t* response = cupsDoRequest(ask.http, ask.request, ask.resource.c_str());
  const bool answered = response != nullptr && ippGetStatusCode(response) == IPP_STATUS_OK &&
                        ippFindAttribute(response, "printer-state", IPP_TAG_ENUM) != nullptr;
  ippDelete(response);
  return answered;
}

JobStatus GetJobStatus(int port, const std::string& printer, int jobId) {
  JobStatus status;
  PrinterRequest ask(port, printer, IPP_OP_GET_JOB_ATTRIBUTES);
  if (ask.http == nullptr) return status;
  ippAddInteger(ask.request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ipp_t* response = cupsDoRequest(ask.http, ask.request, ask.resource.c_str());
  // The libcups getters accept null, so a request without a response falls through to the end and
  // returns an empty status. With a response, the number becomes its keyword: 9 gives "completed".
  if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM); state != nullptr) {
    status.state = ippEnumString("job-state", ippGetInteger(state, 0));
  }
  ipp_attribute_t* reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; i < ippGetCount(reasons); ++i) status.reasons.emplace_back(ippGetString(reasons, i, nullptr));
  if (const char* message = ippGetString(ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT), 0, nullptr)) {
    status.message = message;
  }
  ippDelete(response);
  return status;
}

// The output may show the state several times as a job moves on, so the last match wins. The
// hyphen in the pattern admits "processing-stopped"; with no match the result is empty.
std::string LastJobState(const std::string& output) {
  std::string state;
  const std::regex pattern("job-state \\(enum\\) = ([a-z-]+)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), pattern); it != std::sregex_iterator(); ++it) {
    state = (*it)[1];
  }
  return state;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each find, so overlapping finds count: "aa" is in "aaa"
  // twice.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitForSettledFile(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code error;
  // A value no real size equals, so the first look cannot pass as unchanged. A failed look puts it
  // back.
  std::uintmax_t lastSize = static_cast<std::uintmax_t>(-1);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uintmax_t size = fs::file_size(path, error);
    // Settled means the same size, above zero, at two looks 100 ms apart. Sizes of 0, 0, 512 and
    // 512 succeed at the fourth look; a file that stays empty runs into the limit.
    if (!error && size == lastSize && size > 0) return true;
    lastSize = error ? static_cast<std::uintmax_t>(-1) : size;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace pelcor::test
