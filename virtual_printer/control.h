#pragma once

// The emulator's control interface: one command a line, from standard input
// or a Unix socket, each answered with one line ("ok ..." or "error: why").
//
//   paper-out | paper-in | paper-out-after MM | paper-near-end on|off
//   cover-open | cover-close | offline | online | drawer open|closed
//   power-cycle [MS] | hang on|off | state
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vprinter {

class Emulator;
class EmulatorLine;

struct ControlCommand {
  enum class Kind {
    kPaperOut,
    kPaperIn,
    kPaperOutAfter,  // millimetres
    kPaperNearEnd,   // on
    kCoverOpen,
    kCoverClose,
    kOffline,
    kOnline,
    kDrawer,      // on: open
    kPowerCycle,  // off
    kHang,        // on: hung (EmulatorLine::Hang)
    kState,
  };
  Kind kind = Kind::kState;
  bool on = false;
  double millimetres = 0;
  std::chrono::milliseconds off{2000};
};

inline constexpr double kMaxControlMillimetres = 1e6;             // a kilometre of paper
inline constexpr std::chrono::milliseconds kMaxPowerOff{600000};  // ten minutes

// One command line (its end of line already taken off; a CR is allowed),
// or why it is not one.
struct ParsedControl {
  std::optional<ControlCommand> command;
  std::string error;
};
ParsedControl ParseControlCommand(std::string_view line);

// The line `state` answers with: "ok power=on paper=present ...".
std::string DescribeState(Emulator& emulator);

// Carries commands out on an emulator and, for power cycles, its line
// (without a line the printer alone is switched off and on at once).
class EmulatorControl {
 public:
  EmulatorControl(Emulator& emulator, EmulatorLine* line) : emulator_(emulator), line_(line) {}
  // The answer to one command line, without its end of line.
  std::string Run(std::string_view line);
  void Run(const ControlCommand& command);

 private:
  Emulator& emulator_;
  EmulatorLine* line_;
};

// Reads command lines on its own thread from a Unix socket (any number of
// clients) and, when given, from a stream such as standard input, whose
// answers go to `answer`. The stream is read until it ends.
class ControlServer {
 public:
  struct Options {
    std::filesystem::path socketPath;                // empty: no socket
    int inputFd = -1;                                // -1: no stream
    std::function<void(const std::string&)> answer;  // a line for each of the stream's
  };
  // Throws std::system_error when the socket cannot be made; a socket file
  // left by an earlier run is replaced, any other file is not.
  ControlServer(EmulatorControl& control, Options options);
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

 private:
  struct Client {
    int fd;
    std::string pending;  // a line not yet complete
    bool discarding;      // inside a line too long to be a command
  };
  void Serve();
  void ReadClient(Client& client, bool isStream);
  void ReadStream();
  // The answers to the complete lines in client.pending.
  std::vector<std::string> TakeLines(Client& client, const char* bytes, std::size_t size);

  EmulatorControl& control_;
  Options options_;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::vector<Client> clients_;
  std::optional<Client> stream_;
  std::thread thread_;
};

}  // namespace vprinter
