// The server as a whole: where it keeps its files, its web pages, the IPP
// Everywhere checks of ipptool, and the sub-commands that must not reach
// beyond the machine.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "support/core/fake_usb_tree.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PrinterAppServer, KeepsStateSpoolAndSocketInItsOwnFolder) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  EXPECT_TRUE(fs::exists(server.Folder() / "pelcor-printer-app.sock"));
  EXPECT_TRUE(fs::is_directory(server.Folder() / "spool"));
  // The state is saved a moment after the change.
  const fs::path state = server.Folder() / "state" / "printers.state";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(state) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  std::ifstream in(state);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("receipt"), std::string::npos) << text;
}

// Every function the program stands in for (for PAPPL's and libcups's
// faults) is the one their calls reach; the server logs each that is not.
TEST(PrinterAppServer, EveryStandInIsInUse) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  EXPECT_EQ(server.Log().find("is not in use"), std::string::npos) << server.Log();
}

// The start-up check read the loaded libpappl's relocations and found each
// stand-in's slot holding the program's definition (library_bindings.cpp).
TEST(PrinterAppServer, LoadedLibpapplReachesEveryStandIn) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  EXPECT_NE(server.Log().find("libpappl reaches every stand-in through the dynamic linker"), std::string::npos)
      << server.Log();
}

TEST(PrinterAppServer, SubCommandsReachTheServerThroughItsSocket) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_58mm", "file:///dev/null"), "");
  const ProcessResult status = server.Command({"status"});
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_NE(status.output.find("Running"), std::string::npos) << status.output;
  const ProcessResult drivers = server.Command({"drivers"});
  EXPECT_NE(drivers.output.find("pelcor_58mm"), std::string::npos) << drivers.output;
  EXPECT_NE(drivers.output.find("pelcor_80mm"), std::string::npos) << drivers.output;
}

// A footer-less server crashed on its first page: every page is served
// and the server lives on. ("/addprinter" is left out: its device list
// probes the network with SNMP; "/receipt/media" needs an administrator's
// login and is served in admin_access_test.cpp.)
TEST(PrinterAppServer, ServesItsWebPages) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  for (const char* path : {"/", "/receipt", "/receipt/supplies", "/"}) {
    const HttpReply reply = HttpGet(server.Port(), path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_NE(reply.body.find("pelcor receipt printers"), std::string::npos) << path;
    ASSERT_TRUE(server.Running()) << "after " << path << "\n" << server.Log();
  }
  EXPECT_NE(HttpGet(server.Port(), "/").body.find("receipt"), std::string::npos);
}

// ipp-everywhere.test names sample documents for the resolutions other
// printers have (150 to 720 dpi); ipptool reads every name before running,
// so empty stand-ins sit where it looks. Their tests are skipped: this
// printer offers 203 dpi only, and the test file says so itself.
fs::path CopyEverywhereTest(const fs::path& folder) {
  std::ifstream in(IPP_EVERYWHERE_TEST);
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("FILE pwg-raster-samples");
    if (at == std::string::npos) continue;
    const fs::path sample = folder / line.substr(at + 5);
    fs::create_directories(sample.parent_path());
    std::ofstream{sample};
  }
  const fs::path copy = folder / "ipp-everywhere.test";
  fs::copy_file(IPP_EVERYWHERE_TEST, copy, fs::copy_options::overwrite_existing);
  return copy;
}

TEST(PrinterAppServer, PassesIppEverywhereChecks) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  const fs::path testFile = CopyEverywhereTest(server.Folder() / "everywhere");
  const ProcessResult result = RunIpptool(server.PrinterUri("receipt"), testFile, {}, testFile.parent_path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("[FAIL]"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("cannot be read"), std::string::npos) << result.output;
  // The whole file ran: the required-attributes test and the last test.
  EXPECT_NE(result.output.find("Required Operations and Attributes"), std::string::npos);
  EXPECT_NE(result.output.find("Print onepage-letter @ 720dpi, srgb-8, gzip"), std::string::npos) << result.output;
}

TEST(PrinterAppDevices, ListsLocalPrintersWithoutBrowsingTheNetwork) {
  FakeUsbTree usb;
  usb.AddPrinter(0);
  const ProcessResult result = RunProcess({PELCOR_PRINTER_APP, "devices"}, 20s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("pelcor-usb://0483:7540\n"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace pelcor::test
