// server-port=0: the server takes a free port, says which on its standard
// output, and serves there (printers, URIs and jobs); the sub-commands still
// find it through its socket. Ports out of range are refused.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "support/scoped_env.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The port is known only once the server has said it, so every request and URI below is built from
// server.Port().
TEST(EphemeralPort, TheServerSaysItsPortAndPrintsThere) {
  AppServer server(0);
  ASSERT_TRUE(server.Running()) << server.Output() << server.Log();
  ASSERT_GT(server.Port(), 0) << server.Output();
  // The newline closes the number: without it a port of 4063 would also be found in a line that
  // says 40631.
  EXPECT_NE(server.Output().find("pelcor-printer-app: listening on 127.0.0.1:" + std::to_string(server.Port()) + "\n"),
            std::string::npos)
      << server.Output();

  const fs::path device = server.Folder() / "device";
  fs::create_directories(device);
  // The device is a folder; the job comes out in it as a file named after the job, "ephemeral.prn"
  // below.
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file://" + device.string()), "");

  // The printer's URIs carry the port the server got.
  ipp_t* request = NewPrinterRequest(server.Port(), "receipt", IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-uri-supported");
  ipp_t* response = SendRequest(server.Port(), request, "/ipp/print/receipt", 10s);
  const char* uri = ippGetString(ippFindAttribute(response, "printer-uri-supported", IPP_TAG_URI), 0, nullptr);
  ASSERT_NE(uri, nullptr);
  // The colon before the port and the "$" at the end pin the whole tail of the URI, so a port with
  // extra digits does not match.
  EXPECT_TRUE(std::regex_search(uri, std::regex(":" + std::to_string(server.Port()) + "/ipp/print/receipt$"))) << uri;
  // `uri` points into the response, so the response is freed only after the last use of it.
  ippDelete(response);

  const fs::path document = server.Folder() / "job.bin";
  const std::string bytes = "ephemeral port job\n";
  std::ofstream(document, std::ios::binary) << bytes;
  const int jobId = SubmitJob(server.Port(), "receipt", document, "application/vnd.escpos", "ephemeral");
  ASSERT_GT(jobId, 0) << server.Log();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Only "completed" ends the loop early; a job that ends in another state uses up the 20 seconds
  // and then fails the check below.
  while (GetJobStatus(server.Port(), "receipt", jobId).state != "completed" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(GetJobStatus(server.Port(), "receipt", jobId).state, "completed") << server.Log();
  const std::vector<std::uint8_t> written = ReadWholeFile(device / "ephemeral.prn");
  // Looks for the document inside the file, so bytes sent before or after it do not fail the test.
  EXPECT_NE(std::string(written.begin(), written.end()).find(bytes), std::string::npos);
}

TEST(EphemeralPort, PortsOutOfRangeAreRefused) {
  // The free port number serves only to give the folder a name of its own.
  const fs::path folder = fs::temp_directory_path() / ("pelcor-port-" + std::to_string(FreeLoopbackPort()));
  // The control socket goes there too, should a server start after all.
  const ScopedEnv snapCommon("SNAP_COMMON", folder.string());
  // The first two lie just outside 0 to 65535. "80x" catches a parser that stops at the first
  // character that is not a digit and would take it as 80.
  for (const char* port : {"-1", "65536", "http", "80x"}) {
    SCOPED_TRACE(port);
    const ProcessResult result = RunProcess(
        {PELCOR_PRINTER_APP, "server", "-o", std::string("server-port=") + port, "-o", "listen-hostname=127.0.0.1",
         "-o", "spool-directory=" + (folder / "spool").string(), "-o",
         "state-file=" + (folder / "state" / "p.state").string(), "-o", "log-file=" + (folder / "log").string()},
        10s);
    EXPECT_NE(result.exitCode, 0) << result.output;
    // A server that accepted the port would go on running until the 10 second limit, so a timeout
    // counts as a failure as well.
    EXPECT_FALSE(result.TimedOut()) << result.output;
    EXPECT_NE(result.output.find("server-port must be a number from 0"), std::string::npos) << result.output;
  }
  // With an error code remove_all does not throw, so a failed cleanup does not fail the test.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace pelcor::test
