// The systemd unit and its system user, checked by systemd's own tools:
// the unit must load without a warning and come out of systemd's security
// analysis with a low exposure, running as its own user with the settings
// that keep the server from being turned against the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/child_process.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kPackaging = PELCOR_PACKAGING_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unit as installed, with the program at the place the build put it.
fs::path WriteUnit(const fs::path& folder) {
  const std::string text = std::regex_replace(ReadText(kPackaging / "pelcor-printer-app.service.in"),
                                              std::regex("@CMAKE_INSTALL_FULL_BINDIR@"),
                                              fs::path(PELCOR_PRINTER_APP).parent_path().string());
  std::ofstream(folder / "pelcor-printer-app.service") << text;
  return folder / "pelcor-printer-app.service";
}

TEST(ServiceUnit, LoadsWithoutAWarning) {
  TempWorkDir work;
  const ProcessResult verify = RunProcess({"/usr/bin/systemd-analyze", "verify", WriteUnit(work.Path()).string()}, 60s);
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

TEST(ServiceUnit, SystemdRatesItsExposureLow) {
  TempWorkDir work;
  const ProcessResult security = RunProcess(
      {"/usr/bin/systemd-analyze", "security", "--offline=true", "--no-pager", WriteUnit(work.Path()).string()}, 60s);
  ASSERT_EQ(security.exitCode, 0) << security.output;
  std::smatch level;
  ASSERT_TRUE(std::regex_search(security.output, level, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
      << security.output;
  EXPECT_LE(std::stod(level[1]), 2.0) << security.output;
  // Each of these must be among what systemd found in place.
  for (const char* passed : {"User=/DynamicUser=", "NoNewPrivileges=", "ProtectSystem=", "ProtectHome=",
                             "PrivateTmp=", "ProtectKernelModules=", "ProtectKernelTunables=",
                             "RestrictAddressFamilies=~AF_PACKET", "CapabilityBoundingSet=~CAP_SYS_ADMIN",
                             "SystemCallFilter=~@mount", "RestrictSUIDSGID="}) {
    EXPECT_NE(security.output.find(std::string("✓ ") + passed), std::string::npos) << passed << "\n" << security.output;
  }
}

// The unit runs as the user the sysusers file makes, with the printers'
// groups, and reaches the printers' device nodes and nothing else.
TEST(ServiceUnit, RunsAsTheUserItsSysusersFileMakes) {
  TempWorkDir work;
  const fs::path root = work.Path() / "root";
  fs::create_directories(root / "etc");
  std::ofstream(root / "etc" / "passwd") << "root:x:0:0:root:/root:/bin/sh\n";
  std::ofstream(root / "etc" / "group") << "root:x:0:\nlp:x:7:\ndialout:x:20:\n";
  const ProcessResult sysusers = RunProcess(
      {"/usr/bin/systemd-sysusers", "--root=" + root.string(), (kPackaging / "pelcor-printer-app.sysusers").string()},
      60s);
  ASSERT_EQ(sysusers.exitCode, 0) << sysusers.output;
  std::smatch user;
  const std::string passwd = ReadText(root / "etc" / "passwd");
  ASSERT_TRUE(std::regex_search(passwd, user, std::regex("\n([a-z-]+):x:([0-9]+):[0-9]+:[^:]*:([^:]*):(\\S+)")))
      << passwd;
  EXPECT_NE(user[2], "0");
  EXPECT_EQ(user[4], "/usr/sbin/nologin");

  const std::string unit = ReadText(kPackaging / "pelcor-printer-app.service.in");
  EXPECT_NE(unit.find("\nUser=" + user[1].str() + "\n"), std::string::npos);
  EXPECT_NE(unit.find("\nSupplementaryGroups=lp dialout\n"), std::string::npos);
  EXPECT_NE(unit.find("\nDevicePolicy=closed\n"), std::string::npos);
  EXPECT_NE(unit.find("\nDeviceAllow=char-usb rw\n"), std::string::npos);
  EXPECT_NE(unit.find("\nDeviceAllow=char-ttyS rw\n"), std::string::npos);
  EXPECT_NE(unit.find("\nStateDirectory=" + user[1].str() + "\n"), std::string::npos);
  EXPECT_EQ(unit.find("\nPrivateDevices=yes"), std::string::npos);
  EXPECT_EQ(unit.find("\nPrivateNetwork=yes"), std::string::npos);
}

}  // namespace
}  // namespace pelcor::test
