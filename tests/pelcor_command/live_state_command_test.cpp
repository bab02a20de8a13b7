// `pelcor print --confirm` and `pelcor status --watch` against `pelcor
// emulate` on a loopback TCP port, its condition changed through the
// commands it reads on standard input.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "command_runner.h"
#include "support/fake_network_printer.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using Clock = std::chrono::steady_clock;

// `pelcor emulate --listen 0` with the given options.
class Emulator {
 public:
  explicit Emulator(const std::vector<std::string>& options) : child_(Arguments(options, pages_), ErrorsToLog(ChildInput::kPipe)) {
    const std::string first = child_.ReadLine();
    if (first.rfind("listen ", 0) == 0) address_ = "socket://" + first.substr(7);
  }
  bool Started() const { return !address_.empty(); }
  const std::string& Address() const { return address_; }

  // Carries out one control command: its answer line ("ok ..." or
  // "error: ..."), the page lines in between skipped.
  std::string Control(const std::string& command) {
    if (!child_.WriteInput(command + "\n")) return "not written";
    for (;;) {
      const std::string line = child_.ReadLine();
      if (line.empty() || line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0) return line;
    }
  }

  // Millimetres of paper received but not yet printed.
  double WaitingMm() {
    static const std::regex waiting(" waiting=([0-9.]+)mm");
    std::smatch found;
    const std::string state = Control("state");
    return std::regex_search(state, found, waiting) ? std::stod(found[1]) : -1.0;
  }

 private:
  static std::vector<std::string> Arguments(const std::vector<std::string>& options, const TempWorkDir& pages) {
    std::vector<std::string> argv = {PELCOR_COMMAND_PATH, "emulate", "--listen", "0", "--pages",
                                     pages.Path().string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  TempWorkDir pages_;
  ChildProcess child_;
  std::string address_;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether `holds` comes true within two seconds (what another process
// sent may still be on its way).
bool Eventually(const std::function<bool()>& holds) {
  const auto start = Clock::now();
  while (!holds()) {
    if (SecondsSince(start) > 2.0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// ---- print --confirm ---------------------------------------------------------

struct ConfirmCase {
  const char* name;
  std::vector<std::string> emulatorOptions;
  std::vector<std::string> controlBefore;  // commands before the job
  std::vector<std::string> confirm;        // the --confirm option as given
  int exitCode;
  const char* reason;  // on stderr; empty: stderr empty
};

// 50 lines of feed are about 19 cm of paper: almost 4 s at 50 mm/s.
const std::vector<std::string> kLongJob = {"--text", "receipt", "--feed", "50", "--cut"};

TEST(PrintConfirm, ExitStatusAndReasonForEachOutcome) {
  const ConfirmCase cases[] = {
      {"printed", {"--speed", "100"}, {}, {"--confirm"}, 0, ""},
      {"paper out mid-job", {"--speed", "100"}, {"paper-out-after 20"}, {"--confirm"}, 1, "paper out: the printer"},
      {"cover open", {"--speed", "100"}, {"cover-open"}, {"--confirm=5"}, 1, "cover open: the printer"},
      {"offline", {"--speed", "100"}, {"offline"}, {"--confirm=5"}, 1, "offline or in error: the printer"},
      {"ignores GS r", {"--speed", "0", "--no-paper-reply"}, {}, {"--confirm=0.5"}, 1, "no answer within "},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator printer(c.emulatorOptions);
    ASSERT_TRUE(printer.Started());
    for (const std::string& command : c.controlBefore) ASSERT_EQ(printer.Control(command), "ok");
    std::vector<std::string> args = {"print", "--to", printer.Address()};
    args.insert(args.end(), kLongJob.begin(), kLongJob.end());
    args.insert(args.end(), c.confirm.begin(), c.confirm.end());
    const auto start = Clock::now();
    const CommandRun run = RunPelcor(args);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (std::string(c.reason).empty()) {
      EXPECT_EQ(run.err, "");
      // Printed means printed: nothing of the job is still on its way.
      EXPECT_EQ(printer.WaitingMm(), 0.0);
    } else {
      ASSERT_EQ(run.ErrorLines().size(), 1u) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      // A stop ends the wait at once, and silence at the bound (the paper
      // time at 50 mm/s plus half a second): never the 20 s a run may take.
      EXPECT_LT(seconds, 10.0);
    }
  }
}

// The printer goes off while the command waits for its answer: the link
// failed, after the whole job had gone out.
TEST(PrintConfirm, ThePrinterSwitchedOffWhileWaitingIsALinkFailure) {
  Emulator printer({"--speed", "20"});
  ASSERT_TRUE(printer.Started());
  std::future<CommandRun> run = std::async(std::launch::async, [&] {
    std::vector<std::string> args = {"print", "--to", printer.Address()};
    args.insert(args.end(), kLongJob.begin(), kLongJob.end());
    args.push_back("--confirm");
    return RunPelcor(args);
  });
  // Once the job is at the printer (and printing, 10 s of it), off it goes.
  const auto start = Clock::now();
  while (printer.WaitingMm() <= 0.0 && SecondsSince(start) < 10.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(printer.Control("power-cycle 3000"), "ok");
  const CommandRun result = run.get();
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("failed before the printer confirmed the job"), std::string::npos) << result.err;
  // The same job into a file: as many bytes as the message says went out.
  TempWorkDir dir;
  const std::string capture = (dir.Path() / "job.bin").string();
  std::vector<std::string> args = {"print", "--to", "file:" + capture};
  args.insert(args.end(), kLongJob.begin(), kLongJob.end());
  ASSERT_EQ(RunPelcor(args).exitCode, 0);
  const std::string all = "all " + std::to_string(std::filesystem::file_size(capture)) + " bytes of it had gone out";
  EXPECT_NE(result.err.find(all), std::string::npos) << result.err;
}

// A printer that resets the connection part-way through a job: how much of
// it went out is said, with or without --confirm.
TEST(PrintConfirm, ALinkFailingDuringTheJobSaysHowMuchWentOut) {
  const std::string text((8 << 20), 'x');  // far more than the sockets' buffers hold
  FakeNetworkPrinter printer;
  printer.ResetAfter(64 * 1024);
  const CommandRun run = RunPelcor({"print", "--to", printer.Address(), "--text-file", "-", "--confirm"},
                                   CommandInput{text, false, {}});
  EXPECT_EQ(run.exitCode, 1);
  const std::regex said("the link to socket://127\\.0\\.0\\.1:[0-9]+ failed after ([0-9]+) of the job's ([0-9]+) bytes");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(run.err, found, said)) << run.err;
  const std::uint64_t sent = std::stoull(found[1]);
  EXPECT_GE(sent, 64u * 1024u);
  EXPECT_LT(sent, std::stoull(found[2]));
}

TEST(PrintConfirm, BadMarginsAreUsageErrors) {
  for (const char* option : {"--confirm=", "--confirm=0", "--confirm=-1", "--confirm=abc", "--confirm=3601"}) {
    const CommandRun run = RunPelcor({"print", "--to", "file:/dev/null", "--text", "x", option});
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.err.find("--confirm=SECONDS"), std::string::npos) << run.err;
  }
}

// `pelcor send --confirm` shares print's: one case of each side.
TEST(SendConfirm, ConfirmsRawBytesLikePrint) {
  Emulator printer({"--speed", "100"});
  ASSERT_TRUE(printer.Started());
  const CommandRun printed = RunPelcor({"send", "--to", printer.Address(), "--confirm", "1b 64 0a"});
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  ASSERT_EQ(printer.Control("cover-open"), "ok");
  const CommandRun stopped = RunPelcor({"send", "--to", printer.Address(), "--confirm=2", "1b 64 0a"});
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.err.find("pelcor send: cover open"), std::string::npos) << stopped.err;
}

// ---- status --watch ------------------------------------------------------------

// One line of `status --watch --json`, the parts the tests look at.
struct WatchLine {
  std::uint64_t sequence = 0;
  std::string source;
  std::string text;
  bool Has(const std::string& member) const { return text.find(member) != std::string::npos; }
};

std::optional<WatchLine> ParseWatchLine(const std::string& line) {
  static const std::regex shape(
      R"re(^\{"online": (true|false), .*"raw": \[\d+, \d+, \d+, \d+\], "sequence": (\d+), "source": "([a-z-]+)", )re"
      R"re("linkUp": (true|false), "time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"\}$)re");
  std::smatch found;
  if (!std::regex_match(line, found, shape)) return std::nullopt;
  return WatchLine{std::stoull(found[2]), found[3], line};
}

// `pelcor status --watch` as a child program.
std::vector<std::string> WatchArguments(const std::string& address, std::vector<std::string> more) {
  std::vector<std::string> argv = {PELCOR_COMMAND_PATH, "status", "--to", address, "--watch"};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

struct Step {
  const char* command;
  const char* member;  // what the change's line says
};

const Step kSteps[] = {
    {"cover-open", "\"coverOpen\": true"}, {"cover-close", "\"coverOpen\": false"},
    {"offline", "\"online\": false"},      {"online", "\"online\": true"},
    {"paper-out", "\"paperEnd\": true"},   {"paper-in", "\"paperEnd\": false"},
};

struct WatchCase {
  const char* name;
  std::vector<std::string> emulatorOptions;
  std::vector<std::string> watchOptions;
  const char* source;
};

// Each change made at the printer is one line, in order, numbered on from
// the one before: none missed, none twice; whether the printer reports
// itself or is asked.
TEST(StatusWatch, EveryChangeIsOneLineInOrder) {
  const WatchCase cases[] = {
      {"automatic status", {}, {"--json"}, "automatic-status"},
      {"polling", {"--no-automatic-status"}, {"--json", "--interval", "50"}, "polling"},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator printer(c.emulatorOptions);
    ASSERT_TRUE(printer.Started());
    ChildProcess watch(WatchArguments(printer.Address(), c.watchOptions), ErrorsToLog());
    // The state as found comes first; a watch that began by asking may
    // then say the printer reports by itself: lines until the source is
    // the one this printer settles on.
    std::optional<WatchLine> line = ParseWatchLine(watch.ReadLine());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->sequence, 1u);
    EXPECT_TRUE(line->Has("\"linkUp\": true"));
    while (line && line->source != c.source) {
      const std::uint64_t before = line->sequence;
      line = ParseWatchLine(watch.ReadLine());
      ASSERT_TRUE(line);
      EXPECT_EQ(line->sequence, before + 1);
    }
    for (const Step& step : kSteps) {
      SCOPED_TRACE(step.command);
      const std::uint64_t before = line->sequence;
      ASSERT_EQ(printer.Control(step.command), "ok");
      line = ParseWatchLine(watch.ReadLine());
      ASSERT_TRUE(line);
      EXPECT_EQ(line->sequence, before + 1);
      EXPECT_EQ(line->source, c.source);
      EXPECT_TRUE(line->Has(step.member)) << line->text;
    }
    // Nothing changed since: nothing more is written.
    EXPECT_EQ(watch.ReadLine(600), "");
    EXPECT_EQ(watch.Stop(SIGINT), 0);
  }
}

// The text line: time, number, source and the words of `pelcor status`;
// SIGINT and SIGTERM both end the watch with status 0.
TEST(StatusWatch, TextLinesAndTheSignalsThatEndIt) {
  const std::regex shape(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  #1  (automatic status|polling)  )"
      R"(online: yes, cover: closed, paper: present, drawer: pin 3 low, feed: idle, errors: none$)");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    Emulator printer({});
    ASSERT_TRUE(printer.Started());
    ChildProcess watch(WatchArguments(printer.Address(), {}), ErrorsToLog());
    const std::string first = watch.ReadLine();
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    const auto start = Clock::now();
    EXPECT_EQ(watch.Stop(signal), 0);
    EXPECT_LT(SecondsSince(start), 2.0);
    // The printer is left reporting nothing by itself.
    EXPECT_TRUE(Eventually([&] { return printer.Control("state").find("automatic-status=off") != std::string::npos; }));
  }
}

// The printer switched off and on: the link's lines say so, numbered on
// with the others (a link that comes back may fail again at once: only
// the order is certain).
TEST(StatusWatch, ThePrinterSwitchedOffAndOnIsSaidByTheLink) {
  Emulator printer({});
  ASSERT_TRUE(printer.Started());
  ChildProcess watch(WatchArguments(printer.Address(), {}), ErrorsToLog());
  const std::regex numbered(R"(^\S+ \S+  #(\d+)  (automatic status|polling|link)  (.*)$)");
  std::smatch found;
  std::string line = watch.ReadLine();
  ASSERT_TRUE(std::regex_match(line, found, numbered)) << line;
  std::uint64_t sequence = std::stoull(found[1]);
  ASSERT_EQ(printer.Control("power-cycle 1000"), "ok");
  bool down = false;
  bool backUp = false;
  while (!backUp) {
    line = watch.ReadLine(5000);
    ASSERT_TRUE(std::regex_match(line, found, numbered)) << line;
    EXPECT_EQ(std::stoull(found[1]), ++sequence);
    EXPECT_EQ(found[2], "link");
    if (found[3] == "the link is down") {
      down = true;
    } else {
      EXPECT_TRUE(down) << "the link is up again only after it was down";
      backUp = printer.Control("state").find(" power=on") != std::string::npos;
    }
  }
  EXPECT_EQ(watch.Stop(SIGINT), 0);
}

TEST(StatusWatch, UsageMistakesExitWithTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"status", "--to", "file:/dev/null", "--interval", "100"},
           {"status", "--to", "file:/dev/null", "--watch", "--interval", "fast"},
           {"status", "--to", "file:/dev/null", "--watch", "--interval"}}) {
    const CommandRun run = RunPelcor(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
}  // namespace pelcor::test
