// Which devices a server confined to a capture folder accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capture_folder.h"
#include "support/temp_work_dir.h"

namespace pelcor::app {
namespace {

namespace fs = std::filesystem;

// Checks directly, with no server running, which device URIs CaptureRefusal accepts: an empty
// answer means accepted, any other text is the reason for refusing. SetUp lays out a captures
// folder beside an outside folder, with links leading from the first to the second, and keeps the
// path PrepareCaptureFolder returns as the folder to judge against.
class CaptureRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Captures() / "sub");
    fs::create_directories(Outside());
    fs::create_symlink(Outside(), Captures() / "way-out");
    // Nothing here creates x.bin, so this link dangles: a check that only asks whether the path
    // exists would take it for a new file.
    fs::create_symlink(Outside() / "x.bin", Captures() / "linked.bin");
    std::ofstream(Captures() / "existing.bin") << "bytes";
    std::string why;
    folder_ = PrepareCaptureFolder(Captures().string(), why);
    ASSERT_FALSE(folder_.empty()) << why;
  }
  // The work folder is resolved first, so that expected paths still match resolved ones when the
  // temporary directory is itself reached through a link.
  fs::path Captures() const { return fs::canonical(work_.Path()) / "captures"; }
  fs::path Outside() const { return fs::canonical(work_.Path()) / "outside"; }

  test::TempWorkDir work_;
  std::string folder_;
};

// "/sub/../receipt.bin" would end up inside the folder and is refused all the same, as is a file
// whose parent folder is missing.
TEST_F(CaptureRefusalTest, OnlyFilesInsideTheFolderAreAccepted) {
  const std::string in = Captures().string();
  const std::string out = Outside().string();
  struct Case {
    std::string uri;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {"pelcor-file:" + in + "/receipt.bin", true},
           {"pelcor-file:" + in + "/existing.bin", true},
           {"pelcor-file:" + in + "/sub/receipt.bin", true},
           {"pelcor-file:" + out + "/receipt.bin", false},
           {"pelcor-file:/etc/cron.d/receipt", false},
           {"pelcor-file:" + in + "/../outside/receipt.bin", false},
           {"pelcor-file:" + in + "/sub/../receipt.bin", false},
           {"pelcor-file:" + in + "/way-out/receipt.bin", false},
           {"pelcor-file:" + in + "/linked.bin", false},
           {"pelcor-file:" + in + "/sub", false},
           {"pelcor-file:" + in + "/", false},
           {"pelcor-file:" + in + "/missing/receipt.bin", false},
           {"pelcor-file:receipt.bin", false},
           {"file://" + in + "/receipt.bin", false},
           {"FILE://" + out + "/receipt.bin", false},
           {"serial:/etc/passwd", false},
           {"pelcor-usb:" + in + "/existing.bin", false},
           {"parallel:/dev/null", true},
           {"pelcor-usb://0416:5011", true},
           {"pelcor-socket://127.0.0.1:9100", true},
       }) {
    EXPECT_EQ(CaptureRefusal(c.uri, folder_).empty(), c.accepted) << c.uri << ": " << CaptureRefusal(c.uri, folder_);
  }
}

// An empty folder means no confinement, so even the file: scheme and the relative path refused
// above pass.
TEST_F(CaptureRefusalTest, WithoutAFolderEveryPathIsAccepted) {
  for (const std::string& uri : {"pelcor-file:" + Outside().string() + "/receipt.bin", std::string("file:///tmp/x"),
                                 std::string("pelcor-file:receipt.bin")}) {
    EXPECT_EQ(CaptureRefusal(uri, ""), "") << uri;
  }
}

TEST_F(CaptureRefusalTest, TheFolderIsResolvedAndMadeWhenMissing) {
  std::string why;
  // Unlike a device URI, the folder's own path may contain ".." or be a link: the result is the
  // place it leads to.
  const std::string made = PrepareCaptureFolder((Captures() / "sub" / ".." / "new").string(), why);
  EXPECT_EQ(made, (Captures() / "new").string()) << why;
  EXPECT_TRUE(fs::is_directory(Captures() / "new"));
  const std::string linked = PrepareCaptureFolder((Captures() / "way-out").string(), why);
  EXPECT_EQ(linked, Outside().string());
}

}  // namespace
}  // namespace pelcor::app
