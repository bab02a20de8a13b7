// The emulator's control interface: the command lines it takes and refuses,
// and the Unix socket that carries them while the printer serves a line.
#include "virtual_printer/control.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "served_emulator.h"
#include "support/temp_work_dir.h"

namespace vprinter {
namespace {

using namespace std::chrono_literals;
using Kind = ControlCommand::Kind;

// What a line must parse to. The last three fields hold the parser's defaults (false, 0, 2000)
// when the command doesn't set them, so a row also checks that nothing else was touched.
struct GoodLine {
  const char* line;
  Kind kind;
  bool on;
  double millimetres;
  long long offMs;
};

TEST(ControlCommandParser, ReadsEachCommandAndItsValue) {
  // The lines cover blanks and tabs around the words and a trailing CR, as a client ending lines
  // with CR LF leaves one. A bare "power-cycle" gives 2000 ms off, "power-cycle 150" gives 150.
  const GoodLine lines[] = {
      {"paper-out", Kind::kPaperOut, false, 0, 2000},
      {"paper-in\r", Kind::kPaperIn, false, 0, 2000},
      {"  paper-out-after\t12.5 ", Kind::kPaperOutAfter, false, 12.5, 2000},
      {"paper-out-after 0", Kind::kPaperOutAfter, false, 0, 2000},
      {"paper-near-end on", Kind::kPaperNearEnd, true, 0, 2000},
      {"paper-near-end off", Kind::kPaperNearEnd, false, 0, 2000},
      {"cover-open", Kind::kCoverOpen, false, 0, 2000},
      {"cover-close", Kind::kCoverClose, false, 0, 2000},
      {"offline", Kind::kOffline, false, 0, 2000},
      {"online", Kind::kOnline, false, 0, 2000},
      {"drawer open", Kind::kDrawer, true, 0, 2000},
      {"drawer closed", Kind::kDrawer, false, 0, 2000},
      {"hang on", Kind::kHang, true, 0, 2000},
      {"hang off", Kind::kHang, false, 0, 2000},
      {"power-cycle", Kind::kPowerCycle, false, 0, 2000},
      {"power-cycle 150", Kind::kPowerCycle, false, 0, 150},
      {"state", Kind::kState, false, 0, 2000},
  };
  for (const GoodLine& good : lines) {
    const ParsedControl parsed = ParseControlCommand(good.line);
    // ASSERT rather than EXPECT, because the checks below dereference the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(parsed.command.has_value()) << good.line << ": " << parsed.error;
    EXPECT_EQ(parsed.command->kind, good.kind) << good.line;
    EXPECT_EQ(parsed.command->on, good.on) << good.line;
    EXPECT_DOUBLE_EQ(parsed.command->millimetres, good.millimetres) << good.line;
    EXPECT_EQ(parsed.command->off.count(), good.offMs) << good.line;
  }
}

TEST(ControlCommandParser, RefusesWhatIsNotACommandAndSaysWhy) {
  // A value must be a plain number to its very end ("12mm" and "nan" are refused) and within range
  // ("-3", "1e9", "600001"). Words are case-sensitive, and a surplus word such as "wide" spoils an
  // otherwise good line.
  const std::pair<std::string, const char*> lines[] = {
      {"", "no command"},
      {"   ", "no command"},
      {"paper-out now", "paper-out takes no value"},
      {"paper-out-after", "paper-out-after takes millimetres"},
      {"paper-out-after -3", "paper-out-after takes millimetres"},
      {"paper-out-after 12mm", "paper-out-after takes millimetres"},
      {"paper-out-after nan", "paper-out-after takes millimetres"},
      {"paper-out-after 1e9", "paper-out-after takes millimetres"},
      {"paper-near-end", "paper-near-end takes on or off"},
      {"drawer ajar", "drawer takes open or closed"},
      {"hang", "hang takes on or off"},
      {"hang up", "hang takes on or off"},
      {"drawer open wide", "drawer takes open or closed"},
      {"power-cycle soon", "power-cycle takes milliseconds"},
      {"power-cycle 600001", "power-cycle takes milliseconds"},
      {"PAPER-OUT", "unknown command PAPER-OUT"},
      {std::string(2000, 'x'), "line too long"},
  };
  for (const auto& [line, why] : lines) {
    const ParsedControl parsed = ParseControlCommand(line);
    EXPECT_FALSE(parsed.command.has_value()) << line;
    // rfind(why, 0) can match only at position 0, so this asks whether the error starts with
    // `why`; the parser may add more after it.
    EXPECT_EQ(parsed.error.rfind(why, 0), 0u) << line << " -> " << parsed.error;
  }
}

// A client of the control socket: a line out, a line back.
class ControlClient {
 public:
  // A failed connection doesn't throw: it is kept for Connected(), which a test asserts before it
  // relies on the answers.
  explicit ControlClient(const std::filesystem::path& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() writes no terminating zero. The address was zeroed above and at most size - 1 bytes
    // are copied, so the path stays terminated.
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~ControlClient() { ::close(fd_); }
  bool Connected() const { return connected_; }
  void Send(const std::string& text) {
    // A failed ASSERT returns from Send alone, not from the test that called it; the test is still
    // marked as failed.
    ASSERT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size()));
  }
  // The next answer line, without its end; empty after two seconds.
  std::string Answer() {
    // Each pass counts as 20 ms whether poll timed out or data came, so two seconds is the upper
    // bound of the waiting. A line already buffered is returned without touching the socket.
    for (int waited = 0; buffered_.find('\n') == std::string::npos && waited < 2000; waited += 20) {
      pollfd in{fd_, POLLIN, 0};
      if (::poll(&in, 1, 20) != 1) continue;
      char chunk[256];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      // The server closed the connection or the read failed: no more can come, so waiting on is
      // pointless.
      if (n <= 0) break;
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = buffered_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = buffered_.substr(0, end);
    // What follows the line end stays for the next call: with "ok\nok\n" read in one go, two calls
    // return "ok" each.
    buffered_.erase(0, end + 1);
    return line;
  }
  std::string Ask(const std::string& line) {
    Send(line + "\n");
    return Answer();
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string buffered_;
};

class ControlSocket : public ::testing::Test {
 protected:
  ControlSocket()
      : served_(EmulatorConfig{}, test::ServedEmulator::Line::kTcp),
        control_(served_.Get(), &served_.Served()),
        server_(control_, ControlServer::Options{dir_.Path() / "control", -1, nullptr}) {}

  // The order of these members matters: each is built from those above it, and destruction runs
  // backwards, so the server goes before the control, printer and folder it uses.
  pelcor::test::TempWorkDir dir_;
  test::ServedEmulator served_;
  EmulatorControl control_;
  ControlServer server_;
};

TEST_F(ControlSocket, EachCommandChangesThePrinterAndTheStateSaysSo) {
  ControlClient client(dir_.Path() / "control");
  ASSERT_TRUE(client.Connected());
  test::Peer peer = test::Peer::Connect(served_.Address());
  ASSERT_TRUE(peer.Open());
  // GS a 2 turns on automatic status for online/offline changes; the printer sends a four-byte
  // block at once, then another on such a change.
  ASSERT_TRUE(peer.Send({0x1D, 0x61, 0x02}));
  ASSERT_EQ(peer.Read(4), test::Bytes({0x10, 0, 0, 0}));

  EXPECT_EQ(client.Ask("cover-open"), "ok");
  // 0x38 is the fixed 0x10 plus 0x08 (offline) and 0x20 (cover open).
  EXPECT_EQ(peer.Read(4), test::Bytes({0x38, 0, 0, 0}));  // the block the change sent
  EXPECT_EQ(client.Ask("drawer open"), "ok");
  EXPECT_EQ(client.Ask("paper-near-end on"), "ok");
  EXPECT_EQ(client.Ask("paper-out-after 12.5"), "ok");
  EXPECT_EQ(client.Ask("offline"), "ok");
  const PrinterCondition condition = served_.Get().State().condition;
  EXPECT_TRUE(condition.coverOpen && condition.drawerPinHigh && condition.paperNearEnd && condition.offline);
  // The answer gathers all the changes above, and automatic-status shows the 2 sent with GS a.
  // Nothing was printed, so the whole 12.5 mm is left.
  EXPECT_EQ(client.Ask("state"),
            "ok power=on printing=stopped paper=near-end cover=open online=no drawer=open printed=0.0mm "
            "waiting=0.0mm left=12.5mm automatic-status=0x02");

  // Two at once, with CR LF ends.
  client.Send("cover-close\r\nonline\r\n");
  EXPECT_EQ(client.Answer(), "ok");
  EXPECT_EQ(client.Answer(), "ok");
  // Paper near its end and an open drawer are still set here, and neither stops printing.
  EXPECT_FALSE(served_.Get().State().printingStopped);
  EXPECT_EQ(client.Ask("paper-out"), "ok");
  EXPECT_TRUE(served_.Get().State().condition.paperEnd);
  EXPECT_EQ(client.Ask("paper-in"), "ok");
  EXPECT_FALSE(served_.Get().State().condition.paperEnd);
}

TEST_F(ControlSocket, BadLinesAreAnsweredWithAnErrorAndTheNextStillWorks) {
  ControlClient client(dir_.Path() / "control");
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.Ask("fly"), "error: unknown command fly");
  EXPECT_EQ(client.Ask(""), "error: no command");
  EXPECT_EQ(client.Ask("drawer ajar"), "error: drawer takes open or closed");
  // The overlong line must give a single error. If its remainder were taken as a further line, the
  // "state" below would get that answer instead of its own.
  client.Send(std::string(100000, 'x') + "\n");
  EXPECT_EQ(client.Answer(), "error: line too long");
  EXPECT_EQ(client.Ask("state").rfind("ok power=on", 0), 0u);
  ControlClient other(dir_.Path() / "control");  // a second client meanwhile
  ASSERT_TRUE(other.Connected());
  EXPECT_EQ(other.Ask("online"), "ok");
}

TEST_F(ControlSocket, PowerCycleAnswersOnceThePrinterIsOff) {
  ControlClient client(dir_.Path() / "control");
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.Ask("power-cycle 200"), "ok");
  // Checked with no waiting, since the answer must not come before the power is off. This and the
  // next check have to fall within the 200 ms.
  EXPECT_FALSE(served_.Served().PoweredOn());
  EXPECT_EQ(client.Ask("state").rfind("ok power=off", 0), 0u);
  // Waits up to three seconds, but leaves as soon as the power is back.
  for (int i = 0; i < 300 && !served_.Served().PoweredOn(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(served_.Served().PoweredOn());
}

TEST(ControlServerStream, AnswersEachLineOfTheStreamUntilItEnds) {
  Emulator emulator(EmulatorConfig{});
  EmulatorControl control(emulator, nullptr);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::mutex mutex;
  std::vector<std::string> answers;
  {
    // An empty path and a descriptor make the server read the pipe instead of a socket, with the
    // answers going to the callback. The mutex guards `answers` against the polling loop below;
    // the enclosing block destroys the server before they are read without it.
    ControlServer server(control, {{}, fds[0], [&](const std::string& answer) {
                                     std::lock_guard lock(mutex);
                                     answers.push_back(answer);
                                   }});
    const std::string lines = "cover-open\nbogus\npower-cycle 0\nstate\n";
    ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), ssize_t(lines.size()));
    ::close(fds[1]);
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(mutex);
        if (answers.size() >= 4) break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  ::close(fds[0]);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], "ok");
  EXPECT_EQ(answers[1], "error: unknown command bogus");
  EXPECT_EQ(answers[2], "ok");
  // The cover opened by the first line is still open after the power cycle, so printing stays
  // stopped.
  EXPECT_EQ(answers[3].rfind("ok power=on printing=stopped paper=present cover=open", 0), 0u) << answers[3];
}

TEST(ControlServerSocket, ReplacesAStaleSocketButNoOtherFile) {
  pelcor::test::TempWorkDir dir;
  Emulator emulator(EmulatorConfig{});
  EmulatorControl control(emulator, nullptr);
  const auto path = dir.Path() / "control";
  { ControlServer first(control, {path, -1, nullptr}); }
  {
    // A socket file left behind, as by a run that was killed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    // bind() creates the file and closing the descriptor doesn't remove it, so the path now exists
    // with nobody listening.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  {
    ControlServer again(control, {path, -1, nullptr});
    ControlClient client(path);
    EXPECT_EQ(client.Ask("paper-out"), "ok");
    EXPECT_TRUE(emulator.State().condition.paperEnd);
  }
  // The server removes its socket when destroyed, which also frees the path for the ordinary file
  // made next.
  EXPECT_FALSE(std::filesystem::exists(path));
  std::ofstream(path) << "not a socket";
  EXPECT_THROW(ControlServer(control, {path, -1, nullptr}), std::system_error);
}

}  // namespace
}  // namespace vprinter
