// pelcor emulate: a virtual printer on a pseudo-terminal or a TCP port. It
// prints where it can be reached, then serves until interrupted, writing each
// finished page as a PNG. Commands on standard input (and on a control
// socket) change its condition while it runs.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>

#include "subcommand.h"
#include "virtual_printer/control.h"
#include "virtual_printer/emulator.h"

namespace pelcor_cli {

namespace {

constexpr std::string_view kName = "emulate";

void PrintHelp() {
  std::cout << "Usage: pelcor emulate --pty --pages DIR [OPTIONS]\n"
               "       pelcor emulate --listen [HOST:]PORT --pages DIR [OPTIONS]\n"
               "\n"
               "Runs a virtual ESC/POS printer until interrupted (Ctrl-C). It reads what it is\n"
               "sent as a printer does, answers status, soft-switch and identity requests,\n"
               "and writes every finished page (at a cut or label feed, and the last one when\n"
               "it stops) as DIR/page-0001.png, page-0002.png, ...\n"
               "\n"
               "  --pty                  a pseudo-terminal; its path is printed as\n"
               "                         \"pty /dev/pts/N\": open it as a serial line\n"
               "                         (e.g. PELCOR_COM1=/dev/pts/N)\n"
               "  --listen [HOST:]PORT   a TCP listener, 127.0.0.1 unless HOST is given;\n"
               "                         port 0 takes a free one; printed as \"listen HOST:PORT\"\n"
               "  --pages DIR            where the pages go (made when missing)\n"
               "  --width 384|576        paper width in dots (58 or 80 mm), 576 by default\n"
               "  --paper-near-end, --paper-end, --cover-open, --drawer-open\n"
               "                         the condition the status requests report\n"
               "  --bank0 N, --bank1 N   soft switch banks (0..255, 0x.. allowed), 0 by default\n"
               "  --name TEXT            answer to the printer name request (GS I 67)\n"
               "  --maker TEXT           answer to the maker name request (GS I 66)\n"
               "  --identity MAKER/MODEL both at once, e.g. EPSON/TM-T20II\n"
               "  --firmware TEXT        answer to the firmware version requests\n"
               "                         (GS ( A and GS I 65)\n"
               "  --speed MM_PER_S       paper speed: data is printed (and GS r answered) as\n"
               "                         fast as the paper moves; 0, the default, is instant\n"
               "  --no-automatic-status  ignore GS a (a printer without automatic status)\n"
               "  --no-paper-reply       ignore GS r (a printer that does not answer it)\n"
               "  --pty-link PATH        a symbolic link to the pty, pointed at the new one\n"
               "                         after a power cycle; printed as \"pty-link PATH\"\n"
               "  --control PATH         a Unix socket that takes the commands below too\n"
               "\n"
               "Commands, one a line on standard input or the control socket, each answered\n"
               "with one line, \"ok\" or \"error: why\" (on standard output for standard input):\n"
               "  paper-out, paper-in        the roll ends now; a new roll (printing goes on)\n"
               "  paper-out-after MM         the roll ends after MM more mm of printing\n"
               "  paper-near-end on|off      the near-end sensor\n"
               "  cover-open, cover-close    printing stops while the cover is open\n"
               "  offline, online            printing stops while offline\n"
               "  drawer open|closed         the drawer sensor (pin 3)\n"
               "  power-cycle [MS]           off for MS ms (2000): data not yet printed is\n"
               "                             lost, GS a goes off; a TCP client is dropped and\n"
               "                             connections refused, a pty hangs up and comes\n"
               "                             back as a new one (printed as \"pty /dev/pts/N\")\n"
               "  hang on|off                the printer hangs: it reads, answers and accepts\n"
               "                             nothing, its connection stays up (a sender's\n"
               "                             writes block once the buffers are full)\n"
               "  state                      \"ok power=on printing=running paper=present ...\n"
               "                             printed=12.0mm waiting=0.0mm left=roll ...\"\n"
               "While the paper is out, the cover open or the printer offline, the data\n"
               "waits; status requests (DLE EOT) are still answered at once, GS r and\n"
               "pages only once the paper before them has come out. With GS a on, each\n"
               "change of a kind it asked for sends a 4-byte status block.\n";
}

// A signal handler gets no pointer of its own, so the running line is reached through this global.
// RunEmulate sets it just before it installs the handlers and clears it as soon as Run() returns;
// it doesn't own the line.
vprinter::EmulatorLine* g_line = nullptr;

// Lines on standard output come from the line's thread (pages), the
// control thread (answers) and the main thread: one at a time, flushed.
void Say(const std::string& line) {
  // A function-local static, so one mutex serves all callers, and the language makes its
  // construction thread-safe even when two threads make the first call together.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // endl rather than '\n': standard output to a pipe is block-buffered, and a program waiting
  // there for the address or an answer would see nothing until the buffer filled.
  std::cout << line << std::endl;
}

// Standard input carries commands unless it is a terminal this process
// does not own (started in the background): reading it would stop the
// process. A terminal that a later `bg` takes away reads EIO instead, which
// ends the commands from it.
// Asked before anything is opened: with standard input closed, descriptor 0
// would be the next file opened (the line itself).
int CommandInput() {
  ::signal(SIGTTIN, SIG_IGN);
  // F_GETFD fails on a descriptor that is not open, so this is the test for a closed standard
  // input. The -1 returned here and below stands for "no commands from standard input".
  if (::fcntl(STDIN_FILENO, F_GETFD) == -1) return -1;
  // A pipe or a file is no terminal and passes at once. For a terminal, its foreground process
  // group must be this process's own: a job started with & from an interactive shell is in a group
  // of its own, not in the foreground, and gets -1.
  if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return -1;
  return STDIN_FILENO;
}

// Runs in signal context, on whichever thread takes the signal, so whatever Stop() does has to
// stay within what is async-signal-safe. The null test covers a signal that arrives once
// RunEmulate has let go of the line.
extern "C" void StopOnSignal(int) {
  if (g_line != nullptr) g_line->Stop();
}

// from_chars ignores the locale and skips neither blanks nor a plus sign, so the decimal separator
// is a point everywhere.
std::optional<double> ParseSpeed(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used: "12.5" passes, "12mm" stops at the m and is refused, as is an
  // empty text. from_chars also reads "inf" and "nan"; NaN compares false with both bounds and
  // would slip through them, hence isfinite. Zero is let through because it means instant
  // printing.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
      value > 10000) {
    return std::nullopt;
  }
  return value;
}

// Whole numbers for ports, widths and switch banks. The range is left to each caller, so a
// negative value comes back as it is.
std::optional<int> ParseNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    // Base 0 takes the base from the prefix: "0x1F" gives 31, "31" gives 31, but "010" is octal
    // and gives 8. stoi throws when there are no digits or the value overflows int; the catch
    // below turns both into nullopt.
    const int value = std::stoi(text, &used, 0);
    // stoi stops quietly at the first character it can't use, so "12a" gives 12 with used at 2 of
    // 3 and is refused here.
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// After ParseOptions succeeds, exactly one of pty and listen is set, which RunEmulate relies on
// when it dereferences listen. Empty strings mean that the option was not given.
struct Options {
  bool pty = false;
  std::optional<std::pair<std::string, int>> listen;
  std::string ptyLink;
  std::string controlSocket;
  vprinter::EmulatorConfig config;
};

std::optional<std::pair<std::string, int>> ParseHostPort(const std::string& text) {
  std::string host = "127.0.0.1";
  std::string port = text;
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const std::optional<int> number = ParseNumber(port);
  if (!number || *number < 0 || *number > 65535 || host.empty()) return std::nullopt;
  return std::make_pair(host, *number);
}

// Builds an answer as the optional leading byte, the text and a closing NUL: Reply(0x5F, "AB") is
// 5F 41 42 00, Reply(0, "AB") is 41 42 00. A first of 0 means no leading byte, not a NUL in front.
std::vector<std::uint8_t> Reply(std::uint8_t first, const std::string& text) {
  std::string reply = first != 0 ? std::string(1, static_cast<char>(first)) : std::string();
  reply += text;
  reply += '\0';
  return {reply.begin(), reply.end()};
}

// Returns the message for the user, or nullopt when all is well. Options are applied from left to
// right and a later one overwrites an earlier: "--identity A/B --name C" ends with maker A and
// name C.
std::optional<std::string> ParseOptions(const Arguments& args, Options& options) {
  auto& config = options.config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string* value = nullptr;
    // Moves i onto the value, so the loop doesn't read it as an option next. The value is taken
    // whatever it looks like, even when it begins with dashes. At the end of the line value stays
    // null and the caller must not dereference it.
    const auto takeValue = [&]() {
      value = i + 1 < args.size() ? &args[++i] : nullptr;
      return value != nullptr;
    };
    if (arg == "--pty") {
      options.pty = true;
    } else if (arg == "--listen") {
      if (!takeValue() || !(options.listen = ParseHostPort(*value))) return "--listen takes [HOST:]PORT";
    } else if (arg == "--pages") {
      if (!takeValue()) return "--pages needs a folder";
      config.pagesDir = *value;
    } else if (arg == "--width") {
      const std::optional<int> width = takeValue() ? ParseNumber(*value) : std::nullopt;
      if (!width || (*width != 384 && *width != 576)) return "--width takes 384 or 576";
      config.printer.widthDots = *width;
    } else if (arg == "--paper-near-end") {
      config.condition.paperNearEnd = true;
    } else if (arg == "--paper-end") {
      config.condition.paperEnd = true;
    } else if (arg == "--cover-open") {
      config.condition.coverOpen = true;
    } else if (arg == "--drawer-open") {
      config.condition.drawerPinHigh = true;
    } else if (arg == "--bank0" || arg == "--bank1") {
      const std::optional<int> bank = takeValue() ? ParseNumber(*value) : std::nullopt;
      if (!bank || *bank < 0 || *bank > 255) return arg + " takes 0 to 255";
      config.softSwitches[arg == "--bank1" ? 1 : 0] = static_cast<std::uint8_t>(*bank);
    } else if (arg == "--name") {
      if (!takeValue()) return "--name needs a text";
      config.nameReply = Reply(0x5F, *value);
    } else if (arg == "--maker") {
      if (!takeValue()) return "--maker needs a text";
      config.makerReply = Reply(0x5F, *value);
    } else if (arg == "--identity") {
      // Only the first slash splits: "A/B/C" is maker A and model B/C. A missing value also
      // becomes npos, and the test below stops at npos before it would reach value->size() through
      // a null pointer. An empty maker or model is refused.
      const std::size_t slash = takeValue() ? value->find('/') : std::string::npos;
      if (slash == std::string::npos || slash == 0 || slash + 1 == value->size()) {
        return "--identity takes MAKER/MODEL";
      }
      config.makerReply = Reply(0x5F, value->substr(0, slash));
      config.nameReply = Reply(0x5F, value->substr(slash + 1));
    } else if (arg == "--firmware") {
      if (!takeValue()) return "--firmware needs a text";
      // One text serves two requests whose answers differ in form: this one goes without a leading
      // byte, the next with 0x5F.
      config.versionReply = Reply(0, *value);
      config.firmwareReply = Reply(0x5F, *value);
    } else if (arg == "--speed") {
      const std::optional<double> speed = takeValue() ? ParseSpeed(*value) : std::nullopt;
      if (!speed) return "--speed takes mm per second, 0 to 10000";
      config.speedMmPerSecond = *speed;
    } else if (arg == "--no-automatic-status") {
      config.automaticStatus = false;
    } else if (arg == "--no-paper-reply") {
      config.paperStatus = false;
    } else if (arg == "--pty-link") {
      if (!takeValue() || value->empty()) return "--pty-link needs a path";
      options.ptyLink = *value;
    } else if (arg == "--control") {
      if (!takeValue() || value->empty()) return "--control needs a socket path";
      options.controlSocket = *value;
    } else {
      return "unknown argument " + arg;
    }
  }
  // Equal means both were given or neither was. These checks stand after the loop so that the
  // order of the options doesn't matter.
  if (options.pty == options.listen.has_value()) return "give exactly one of --pty and --listen";
  if (!options.ptyLink.empty() && !options.pty) return "--pty-link goes with --pty";
  if (config.pagesDir.empty()) return "--pages DIR is needed";
  return std::nullopt;
}

}  // namespace

// Returns 0 after a normal stop and 1 when the line or the control server can't be set up. The
// order of the steps matters to whoever reads standard output: address first, then answers and
// pages, "stopped" last.
int RunEmulate(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (const auto problem = ParseOptions(args, options)) return UsageError(kName, *problem);

  const int commandInput = CommandInput();
  // Declared before the line, the control and the server that work on it, so it is destroyed after
  // them.
  vprinter::Emulator emulator(options.config);
  // Registered before the line exists, so no data can finish a page while nobody is listening for
  // it.
  emulator.OnPageWritten([](const std::filesystem::path& path) { Say("page " + path.string()); });
  std::unique_ptr<vprinter::EmulatorLine> line;
  try {
    // listen is dereferenced without a test because ParseOptions let exactly one of the two
    // through.
    line = options.pty
               ? vprinter::EmulatorLine::OpenPty(emulator, options.ptyLink)
               : vprinter::EmulatorLine::Listen(emulator, options.listen->first, options.listen->second);
  } catch (const std::exception& error) {
    std::cerr << "pelcor emulate: " << error.what() << "\n";
    return 1;
  }
  // The address is the first line, flushed at once: whoever started the
  // emulator reads it to know where to connect.
  Say((options.pty ? "pty " : "listen ") + line->Address());
  if (!options.ptyLink.empty()) Say("pty-link " + options.ptyLink);
  // A pty that returns from a power cycle has a new path; it is announced with the same "pty "
  // prefix as the first, so a reader can parse both alike.
  line->OnAddressChanged([](const std::string& address) { Say("pty " + address); });

  vprinter::EmulatorControl control(emulator, line.get());
  std::unique_ptr<vprinter::ControlServer> server;
  try {
    // Made only after the address went out, so no answer to a command can come before that first
    // line. The socket path may be empty and commandInput may be -1 when there is no such source.
    server = std::make_unique<vprinter::ControlServer>(
        control, vprinter::ControlServer::Options{options.controlSocket, commandInput,
                                                  [](const std::string& answer) { Say(answer); }});
  } catch (const std::exception& error) {
    std::cerr << "pelcor emulate: " << error.what() << "\n";
    return 1;
  }

  // Set before the handlers go in, so a signal they catch during Run() finds the line. Until then
  // Ctrl-C has its usual effect and ends the process.
  g_line = line.get();
  // The braces zero sa_flags, so SA_RESTART is off and a blocking call that a signal interrupts
  // fails with EINTR where it might otherwise be restarted.
  struct sigaction action {};
  action.sa_handler = &StopOnSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // Serves on this thread and comes back once the line has stopped.
  line->Run();
  // The handlers stay installed, so a second Ctrl-C during the shutdown below finds null and does
  // nothing, rather than reach a line that is being destroyed.
  g_line = nullptr;
  // The server goes first, while the control, the line and the emulator it works on still exist,
  // and before the last page is finished.
  server.reset();
  emulator.Finish();
  // Said after Finish(), so a reader that sees it knows that call has returned.
  Say("stopped");
  return 0;
}

}  // namespace pelcor_cli
