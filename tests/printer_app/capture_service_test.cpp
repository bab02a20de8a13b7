// Capture-file printers of a server run as a service: they write only in
// the "captures" folder of the service's state, whatever the request, the
// state file or the folders on the way say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app_server.h"
#include "guarded_server.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ServiceCaptures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    fs::create_directories(Outside());
  }
  fs::path Captures() const { return server_.StateDirectory() / "captures"; }
  fs::path Outside() const { return server_.Folder() / "outside"; }
  int Add(const std::string& name, const std::string& uri) const {
    return server_.Command({"add", "-d", name, "-m", "pelcor_80mm", "-v", uri}).exitCode;
  }
  // Prints a few bytes to the printer; the job's final state.
  std::string Print(const std::string& printer) const {
    const fs::path document = server_.Folder() / "document.bin";
    std::ofstream(document) << "captured bytes\n";
    return LastJobState(RunIpptool(server_.PrinterUri(printer), kPrintAndWaitTest,
                                   {{"filename", document.string()}, {"format", "application/vnd.escpos"}})
                            .output);
  }

  static GuardedServerSetup AsService() {
    GuardedServerSetup setup;
    setup.asService = true;
    return setup;
  }

  GuardedServer server_{AsService()};
};

TEST_F(ServiceCaptures, PrintersOutsideTheCaptureFolderAreRefused) {
  fs::create_symlink(Outside(), Captures() / "way-out");
  struct Case {
    std::string name;
    std::string uri;
  };
  for (const Case& c : std::vector<Case>{
           {"outside", "pelcor-file:" + (Outside() / "x.bin").string()},
           {"climbing", "pelcor-file:" + (Captures() / ".." / "outside" / "x.bin").string()},
           {"linked", "pelcor-file:" + (Captures() / "way-out" / "x.bin").string()},
           {"pappl-file", "file://" + Outside().string()},
       }) {
    EXPECT_NE(Add(c.name, c.uri), 0) << c.uri;
  }
  EXPECT_EQ(server_.PrinterNames(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(Outside()));

  ASSERT_EQ(Add("inside", "pelcor-file:" + (Captures() / "inside.bin").string()), 0) << server_.Log();
  EXPECT_EQ(Print("inside"), "completed");
  EXPECT_NE(ReadText(Captures() / "inside.bin").find("captured bytes"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(Outside()));
}

// A folder on the way replaced by a link after the printer was made: the
// device is checked again when a job opens it.
TEST_F(ServiceCaptures, ALinkPutInAfterwardsIsRefusedAtPrinting) {
  fs::create_directories(Captures() / "sub");
  ASSERT_EQ(Add("later", "pelcor-file:" + (Captures() / "sub" / "x.bin").string()), 0) << server_.Log();
  fs::remove(Captures() / "sub");
  fs::create_symlink(Outside(), Captures() / "sub");
  const fs::path document = server_.Folder() / "document.bin";
  std::ofstream(document) << "captured bytes\n";
  ASSERT_GT(SubmitJob(server_.Port(), "later", document, "application/vnd.escpos", "later"), 0);
  // PAPPL keeps retrying a device that does not open; the first refusal is
  // enough to see.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server_.Log().find("Refused: ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(server_.Log().find("is outside the capture folder"), std::string::npos) << server_.Log();
  EXPECT_FALSE(fs::exists(Outside() / "x.bin"));
}

// An edited state file cannot bring back a printer the server would refuse.
TEST_F(ServiceCaptures, AnEditedStateFileIsRefusedAtLoading) {
  ASSERT_EQ(Add("kept", "pelcor-file:" + (Captures() / "kept.bin").string()), 0);
  ASSERT_EQ(Add("edited", "pelcor-file:" + (Captures() / "edited.bin").string()), 0);
  server_.Stop();
  const fs::path stateFile = server_.StateDirectory() / "printers.state";
  const std::string state = ReadText(stateFile);
  const std::string edited = std::regex_replace(state, std::regex((Captures() / "edited.bin").string()),
                                                (Outside() / "edited.bin").string());
  ASSERT_NE(edited, state);
  std::ofstream(stateFile) << edited;
  server_.Start();
  ASSERT_TRUE(server_.Running()) << server_.Log();
  EXPECT_EQ(server_.PrinterNames(), std::vector<std::string>{"kept"});
  EXPECT_NE(server_.Log().find("outside the capture folder"), std::string::npos);
}

// Outside a service (no STATE_DIRECTORY, no capture-directory) a developer
// may capture anywhere.
TEST(DeveloperCaptures, AnyPathOutsideAService) {
  GuardedServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  const std::string uri = "pelcor-file:" + (server.Folder() / "anywhere.bin").string();
  EXPECT_EQ(server.Command({"add", "-d", "anywhere", "-m", "pelcor_80mm", "-v", uri}).exitCode, 0) << server.Log();
}

}  // namespace
}  // namespace pelcor::test
