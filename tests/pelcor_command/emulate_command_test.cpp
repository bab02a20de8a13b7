// pelcor emulate as a child program, driven by the library and the dialog's
// actions exactly as they drive a printer on a serial line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "actions/printer_settings.h"
#include "actions/sample_page.h"
#include "actions/version_query.h"
#include "support/child_process.h"
#include "pelcor.h"
#include "support/loopback_connection.h"
#include "support/scoped_env.h"
#include "support/temp_work_dir.h"

namespace pelcor_cli {
namespace {

namespace fs = std::filesystem;
namespace actions = zqravelo::actions;

const std::string kPelcor = PELCOR_COMMAND;

// `pelcor emulate --pty` with the given options, and the library's COM5
// pointed at the line it prints.
class EmulatedPrinter {
 public:
  // Starts the child, waits for its first line and opens the line named there as port 5. A
  // constructor cannot use ASSERT, so a failure just leaves opened_ false, and each test has to
  // check Opened() before it goes on.
  explicit EmulatedPrinter(const std::vector<std::string>& options, const fs::path& pages)
      : child_(Arguments(options, pages), pelcor::test::ErrorsToLog()) {
    const std::string first = child_.ReadLine();
    if (first.rfind("pty /dev/", 0) != 0) return;
    // "pty " is four characters long, so "pty /dev/pts/7" leaves "/dev/pts/7".
    path_ = first.substr(4);
    // The variable has to be set before ZqOpenDevice, which finds the line for port 5 through it.
    line_.emplace(pelcor::test::ComLineVariable(5), path_);
    opened_ = ZqOpenDevice(5, 115200, 0) == ZQ_STATUS_OK;
  }
  ~EmulatedPrinter() {
    // This runs before the members are destroyed, so the library lets go of the line while the
    // child still holds its end. The open device belongs to the whole process, so only one
    // EmulatedPrinter can be in use at a time.
    ZqCloseDevice();
  }
  bool Opened() const { return opened_; }
  pelcor::test::ChildProcess& Child() { return child_; }

 private:
  static std::vector<std::string> Arguments(const std::vector<std::string>& options, const fs::path& pages) {
    std::vector<std::string> argv = {kPelcor, "emulate", "--pty", "--pages", pages.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  // Declared first, so it is started before the other members are set and ended after the variable
  // has been put back.
  pelcor::test::ChildProcess child_;
  std::string path_;
  std::optional<pelcor::test::ScopedEnv> line_;  // PELCOR_COM5 names the emulator's line
  bool opened_ = false;
};

// A start option and the replies then due to status requests 1, 2 and 4.
struct StatusCase {
  const char* option;
  int status1, status2, status4;
};

TEST(EmulateCommand, GetstatusGivesTheConditionItWasStartedWith) {
  pelcor::test::TempWorkDir folder;
  // Every reply is 0x12 plus the bits of the condition. The end of the paper adds 0x08 (offline)
  // to status 1, 0x20 (stopped for paper) to status 2 and 0x60 to status 4, giving 0x1A, 0x32 and
  // 0x72.
  const StatusCase cases[] = {{"--paper-near-end", 0x12, 0x12, 0x1E},
                              {"--paper-end", 0x1A, 0x32, 0x72},
                              {"--cover-open", 0x1A, 0x16, 0x12},
                              {"--drawer-open", 0x16, 0x12, 0x12}};
  for (const StatusCase& c : cases) {
    // Made anew inside the loop, so each emulator is closed before the next one takes over port 5.
    EmulatedPrinter printer({c.option}, folder.Path());
    ASSERT_TRUE(printer.Opened()) << c.option;
    EXPECT_EQ(ZqGetstatus(1), c.status1) << c.option;
    EXPECT_EQ(ZqGetstatus(2), c.status2) << c.option;
    EXPECT_EQ(ZqGetstatus(4), c.status4) << c.option;
  }
}

// The dialog's DIP settings read the bank, change their switches and write
// it back; reading the bank again shows the emulator kept the change.
TEST(EmulateCommand, DialogSettingsChangeTheSoftSwitchBanks) {
  pelcor::test::TempWorkDir folder;
  EmulatedPrinter printer({"--bank0", "0x0A", "--bank1", "0x81"}, folder.Path());
  ASSERT_TRUE(printer.Opened());
  struct Step {
    actions::PrinterSetting setting;
    int choice;
  };
  // The test's own copy of the banks, starting from the values given on the command line. Each
  // step changes it, so the changes add up as they should in the emulator.
  std::uint8_t banks[2] = {0x0A, 0x81};
  for (const Step step :
       {Step{actions::PrinterSetting::kPaper58, 0}, Step{actions::PrinterSetting::kBaudRate, 1},
        Step{actions::PrinterSetting::kChineseOff, 0}, Step{actions::PrinterSetting::kDensity, 2},
        Step{actions::PrinterSetting::kFullCut, 0}}) {
    const actions::DipChange change = actions::DipChangeFor(step.setting, step.choice);
    ASSERT_EQ(actions::ApplyPrinterSetting(actions::PrinterType::kDip, step.setting, step.choice),
              actions::SettingOutcome::kSent);
    banks[change.bank] = actions::ApplyDipChange(change, banks[change.bank]);
    // Both banks are read after every step, so a change that lands in the wrong bank, or disturbs
    // the other one, shows at once.
    for (int bank : {0, 1}) {
      ASSERT_EQ(actions::WriteBlock(actions::DipReadRequest(static_cast<std::uint8_t>(bank))), 7);
      std::uint8_t value = 0;
      ASSERT_EQ(ZqReaddata(&value, 1), 1);
      EXPECT_EQ(value, banks[bank]) << "bank " << bank;
    }
  }
  // Written out as numbers because the copy above is changed by the library's own ApplyDipChange.
  // From 0x0A, clearing bit 1 leaves 0x08, and the baud rate adds 0x80.
  EXPECT_EQ(banks[0], 0x88);  // 19200 baud in bits 7..6, Chinese bit 1 cleared
  EXPECT_EQ(banks[1], 0x88);  // 58 mm, density "3", full cut
}

TEST(EmulateCommand, VersionQueryGetsTheNameAndFirmware) {
  pelcor::test::TempWorkDir folder;
  EmulatedPrinter printer({"--name", "T80", "--firmware", "2.7"}, folder.Path());
  ASSERT_TRUE(printer.Opened());
  EXPECT_EQ(actions::QueryPrinterVersion(), std::optional<std::string>("_T80\n2.7"));
}

TEST(EmulateCommand, WritesPagesAndTheLastOneWhenInterrupted) {
  pelcor::test::TempWorkDir folder;
  // The test does not create this folder, so the emulator has to do it.
  const fs::path pages = folder.Path() / "pages";
  EmulatedPrinter printer({"--width", "384"}, pages);
  ASSERT_TRUE(printer.Opened());
  actions::PrintSamplePage();
  EXPECT_EQ(printer.Child().ReadLine(), "page " + (pages / "page-0001.png").string());
  // Nothing ends the page after this line, so it is still unwritten when the signal comes. The
  // stop has to save it as page 2 before the program says it stopped.
  ASSERT_GE(ZqPrintstr("left on the roll\n"), 0);
  ASSERT_EQ(ZqGetstatus(1), 0x12);  // everything before it has been read
  EXPECT_EQ(printer.Child().Stop(SIGINT), 0);
  EXPECT_EQ(printer.Child().ReadRest(1000), "page " + (pages / "page-0002.png").string() + "\nstopped\n");
  // A full sample page makes a larger image than a single line of text, which shows that the two
  // files hold what their numbers say.
  EXPECT_GT(fs::file_size(pages / "page-0001.png"), fs::file_size(pages / "page-0002.png"));
}

TEST(EmulateCommand, ListensOnLoopbackAndStopsOnTerm) {
  pelcor::test::TempWorkDir folder;
  // Port 0 lets the system pick a free one, so the test cannot clash with another program. The
  // number comes from the line the child prints.
  pelcor::test::ChildProcess child(
      {kPelcor, "emulate", "--listen", "0", "--pages", folder.Path().string(), "--cover-open"},
      pelcor::test::ErrorsToLog());
  const std::string first = child.ReadLine();
  ASSERT_EQ(first.rfind("listen 127.0.0.1:", 0), 0u) << first;
  const int fd = pelcor::test::ConnectToListenLine(first);
  ASSERT_GE(fd, 0);
  const std::uint8_t request[] = {0x10, 0x04, 0x02};
  ASSERT_EQ(::write(fd, request, 3), 3);
  // Waiting at most two seconds first keeps the read below from blocking forever if no reply
  // comes.
  pollfd in{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&in, 1, 2000), 1);
  std::uint8_t reply = 0;
  EXPECT_EQ(::read(fd, &reply, 1), 1);
  // The same 0x12 + 0x04 that the library gets for an open cover over a serial line.
  EXPECT_EQ(reply, 0x16);
  ::close(fd);
  EXPECT_EQ(child.Stop(SIGTERM), 0);
}

// A TCP connection to "listen HOST:PORT" as the emulator printed it.
int ConnectTo(const std::string& listenLine) { return pelcor::test::ConnectToListenLine(listenLine); }

// Up to `count` bytes within two seconds.
std::vector<std::uint8_t> ReadSome(int fd, std::size_t count) {
  std::vector<std::uint8_t> got;
  // Each round counts as 20 ms even when data comes sooner, so there are at most 100 rounds and
  // the result may be shorter than asked.
  for (int waited = 0; got.size() < count && waited < 2000; waited += 20) {
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, 20) != 1) continue;
    std::uint8_t chunk[16];
    // Never reads past count, so the start of a following status block stays in the socket for the
    // next call.
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

TEST(EmulateCommand, TakesCommandsOnStandardInputAndSendsTheirStatusBlocks) {
  pelcor::test::TempWorkDir folder;
  pelcor::test::ChildProcess child({kPelcor, "emulate", "--listen", "0", "--pages", folder.Path().string()},
                                   pelcor::test::ErrorsToLog(pelcor::test::ChildInput::kPipe));
  const std::string first = child.ReadLine();
  ASSERT_EQ(first.rfind("listen 127.0.0.1:", 0), 0u) << first;
  const int fd = ConnectTo(first);
  ASSERT_GE(fd, 0);
  // GS a 2 turns on automatic status for online and offline changes. The first block is due at
  // once, before anything has changed.
  const std::uint8_t enable[] = {0x1D, 0x61, 0x02};
  ASSERT_EQ(::write(fd, enable, 3), 3);
  EXPECT_EQ(ReadSome(fd, 4), (std::vector<std::uint8_t>{0x10, 0x00, 0x00, 0x00}));

  ASSERT_TRUE(child.WriteInput("cover-open\n"));
  EXPECT_EQ(child.ReadLine(), "ok");
  // 0x38 is the idle 0x10 with 0x08 for offline and 0x20 for the open cover. It comes without a
  // request.
  EXPECT_EQ(ReadSome(fd, 4), (std::vector<std::uint8_t>{0x38, 0x00, 0x00, 0x00}));
  // Two commands in one write have to be taken line by line. The unknown one gives an error line
  // but does not end the emulator, which still stops with code 0 below.
  ASSERT_TRUE(child.WriteInput("state\nfly away\n"));
  EXPECT_EQ(child.ReadLine().rfind("ok power=on printing=stopped paper=present cover=open", 0), 0u);
  EXPECT_EQ(child.ReadLine(), "error: unknown command fly");
  ::close(fd);
  EXPECT_EQ(child.Stop(SIGTERM), 0);
}

TEST(EmulateCommand, APowerCycledPtyComesBackBehindItsLink) {
  pelcor::test::TempWorkDir folder;
  const fs::path link = folder.Path() / "printer";
  pelcor::test::ChildProcess child({kPelcor, "emulate", "--pty", "--pty-link", link.string(), "--pages",
                                    (folder.Path() / "pages").string()},
                                   pelcor::test::ErrorsToLog(pelcor::test::ChildInput::kPipe));
  const std::string first = child.ReadLine();
  ASSERT_EQ(first.rfind("pty /dev/", 0), 0u) << first;
  EXPECT_EQ(child.ReadLine(), "pty-link " + link.string());
  EXPECT_EQ(fs::read_symlink(link).string(), first.substr(4));
  const int held = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // the old one stays in use
  ASSERT_GE(held, 0);

  ASSERT_TRUE(child.WriteInput("power-cycle 100\n"));
  EXPECT_EQ(child.ReadLine(), "ok");
  const std::string second = child.ReadLine();
  ASSERT_EQ(second.rfind("pty /dev/", 0), 0u) << second;
  // This relies on the descriptor held above: once nobody has the old terminal open, the system
  // may give its number out again and both lines could be equal.
  EXPECT_NE(second, first);
  // Programs that open the link by name reach the new terminal without knowing that its number
  // changed.
  EXPECT_EQ(fs::read_symlink(link).string(), second.substr(4));
  ::close(held);
  EXPECT_EQ(child.Stop(SIGTERM), 0);
  // symlink_status looks at the link itself. Plain exists would follow it, and a leftover link to
  // a terminal that is gone would pass as removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(EmulateCommand, RefusesUnclearLines) {
  pelcor::test::TempWorkDir folder;
  const std::string pages = folder.Path().string();
  // In turn: two kinds of line at once, no folder for the pages, a port above 65535, a bank value
  // above the 255 a byte holds, a negative speed, and a terminal link without a terminal.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kPelcor, "emulate", "--pty", "--listen", "9100", "--pages", pages},
        std::vector<std::string>{kPelcor, "emulate", "--pty"},
        std::vector<std::string>{kPelcor, "emulate", "--listen", "127.0.0.1:99999", "--pages", pages},
        std::vector<std::string>{kPelcor, "emulate", "--pty", "--pages", pages, "--bank0", "300"},
        std::vector<std::string>{kPelcor, "emulate", "--pty", "--pages", pages, "--speed", "-1"},
        std::vector<std::string>{kPelcor, "emulate", "--listen", "0", "--pty-link", pages + "/l", "--pages",
                                 pages}}) {
    EXPECT_EQ(pelcor::test::RunToEnd(argv).exitCode, 2) << argv[2] << " " << argv[3];
  }
}

}  // namespace
}  // namespace pelcor_cli
