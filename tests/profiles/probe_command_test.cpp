// pelcor probe asking pelcor emulate, both run as programs over TCP on
// 127.0.0.1: what the printer says, and the profile made for it.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "support/child_process.h"
#include "support/temp_work_dir.h"

namespace pelcor {
namespace {

using pelcor::test::ChildProcess;
using pelcor::test::RunToEnd;

const std::string kPelcor = PELCOR_COMMAND;

// `pelcor emulate --listen 0` with the options; Address() is its socket
// address, empty when it did not start.
class Emulator {
 public:
  Emulator(const std::vector<std::string>& options, const std::string& pages) : child_(Arguments(options, pages), test::ErrorsToLog()) {
    const std::string first = child_.ReadLine();
    if (first.rfind("listen ", 0) == 0) address_ = "socket://" + first.substr(7);
  }
  ~Emulator() { child_.Stop(SIGTERM); }
  const std::string& Address() const { return address_; }

 private:
  static std::vector<std::string> Arguments(const std::vector<std::string>& options, const std::string& pages) {
    std::vector<std::string> argv = {kPelcor, "emulate", "--listen", "0", "--pages", pages};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  ChildProcess child_;
  std::string address_;
};

struct ProbeCase {
  std::vector<std::string> emulatorOptions;
  const char* expected;
};

TEST(ProbeCommand, ShowsWhatThePrinterSaysAndTheProfileMadeForIt) {
  test::TempWorkDir folder;
  const ProbeCase cases[] = {
      {{"--identity", "EPSON/TM-T20II", "--firmware", "1.05"},
       "maker:    EPSON\nmodel:    TM-T20II\nfirmware: 1.05\nprofile:  epson-tm-t20ii\n"},
      {{"--identity", "EPSON/TM-m30III"},
       "maker:    EPSON\nmodel:    TM-m30III\nfirmware: V1.0\nprofile:  epson-tm-m30iii\n"},
      {{"--maker", "ACME", "--name", "Till Printer 80"},
       "maker:    ACME\nmodel:    Till Printer 80\nfirmware: V1.0\n"
       "profile:  none matches; the link uses generic-80mm (choose one with ?profile=NAME)\n"},
  };
  for (const ProbeCase& c : cases) {
    Emulator printer(c.emulatorOptions, (folder.Path() / "pages").string());
    ASSERT_FALSE(printer.Address().empty());
    const auto result = RunToEnd({kPelcor, "probe", "--to", printer.Address()});
    EXPECT_EQ(result.exitCode, 0) << c.expected;
    EXPECT_EQ(result.output, c.expected);
  }
}

// With no match the probe names the profile the link would use: the one
// the address chose, if any.
TEST(ProbeCommand, WithoutAMatchNamesTheAddresssProfile) {
  test::TempWorkDir folder;
  Emulator printer({"--identity", "ACME/X1"}, (folder.Path() / "pages").string());
  ASSERT_FALSE(printer.Address().empty());
  const auto result = RunToEnd({kPelcor, "probe", "--to", printer.Address() + "?profile=generic-58mm"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("profile:  none matches; the link uses generic-58mm"), std::string::npos)
      << result.output;
}

TEST(ProbeCommand, AFileThatCannotAnswerAndWrongUsageFail) {
  test::TempWorkDir folder;
  EXPECT_EQ(RunToEnd({kPelcor, "probe", "--to", "file:capture.bin"}).exitCode, 1);  // reads give zeros: no answer
  EXPECT_EQ(RunToEnd({kPelcor, "probe", "--to", "file:capture.bin?profile=no-such"}).exitCode, 2);
  EXPECT_EQ(RunToEnd({kPelcor, "probe"}).exitCode, 2);
  EXPECT_EQ(RunToEnd({kPelcor, "probe", "--to"}).exitCode, 2);
  const auto listed = RunToEnd({kPelcor, "probe", "--profiles"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.output.find("\ngeneric-80mm\n"), std::string::npos) << listed.output;
}

// --profile on the commands that open a printer: a known name is taken,
// an unknown one is refused before anything is sent.
TEST(ProbeCommand, TheProfileOptionOfTheCommandsIsChecked) {
  test::TempWorkDir folder;
  EXPECT_EQ(RunToEnd({kPelcor, "send", "--to", "file:a.bin", "--profile", "epson-tm-t88v", "1B40"}).exitCode, 0);
  EXPECT_EQ(RunToEnd({kPelcor, "send", "--to", "file:b.bin", "--profile", "no-such", "1B40"}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "b.bin"));
  EXPECT_EQ(RunToEnd({kPelcor, "print", "--to", "file:c.bin", "--profile", "no-such", "--cut"}).exitCode, 2);
  Emulator printer({}, (folder.Path() / "pages").string());
  ASSERT_FALSE(printer.Address().empty());
  EXPECT_EQ(RunToEnd({kPelcor, "status", "--to", printer.Address(), "--profile", "generic-58mm"}).exitCode, 0);
  EXPECT_EQ(RunToEnd({kPelcor, "status", "--to", printer.Address(), "--profile", "../generic-58mm"}).exitCode, 2);
}

}  // namespace
}  // namespace pelcor
