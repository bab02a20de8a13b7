/*
 * Checks where a file named by a relative path is looked for: first in the current directory, then
 * in the installed folder passed along, and if neither has it the name comes back unchanged. The
 * fixture makes both folders under one temporary root and moves the whole process into the working
 * one.
 */
#include "actions/run_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zqravelo::actions {
namespace {

namespace fs = std::filesystem;

// A working folder and an installed run folder in a temporary place; the
// test runs inside the working folder, as the dialog does in its own.
class RunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders.
    root_ = fs::temp_directory_path() / ("run-files-" + std::to_string(::getpid()));
    fs::create_directories(Working() / "src");
    fs::create_directories(Installed() / "src");
    // Has to be saved before the move below, since TearDown goes back to it.
    previous_ = fs::current_path();
    fs::current_path(Working());
  }
  void TearDown() override {
    // Leave the folder first; otherwise the process would be left in a current directory that has
    // been deleted.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  fs::path Working() const { return root_ / "working"; }
  fs::path Installed() const { return root_ / "installed"; }
  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

 private:
  fs::path root_;
  fs::path previous_;
};

TEST_F(RunFiles, TheWorkingFolderComesFirst) {
  Touch(Working() / "src/Halvert.exe");
  // With the file in both places, only the search order can decide the result.
  Touch(Installed() / "src/Halvert.exe");
  EXPECT_EQ(ResolveRunFile("src/Halvert.exe", Installed()), "src/Halvert.exe");
}

TEST_F(RunFiles, TheInstalledFolderStandsInForAMissingFile) {
  Touch(Installed() / "src/60-40.jpg");
  EXPECT_EQ(ResolveRunFile("src/60-40.jpg", Installed()), (Installed() / "src/60-40.jpg").string());
}

TEST_F(RunFiles, AFileFoundNowhereKeepsItsRelativeName) {
  EXPECT_EQ(ResolveRunFile("src/Dornex.exe", Installed()), "src/Dornex.exe");
  // An empty installed folder gives the same answer as one that lacks the file.
  EXPECT_EQ(ResolveRunFile("src/Dornex.exe", fs::path()), "src/Dornex.exe");
}

}  // namespace
}  // namespace zqravelo::actions
