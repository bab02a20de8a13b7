// pelcor emulate: a virtual printer on a pseudo-terminal or a TCP port. It
// prints where it can be reached, then serves until interrupted, writing each
// finished page as a PNG.
#include <csignal>
#include <iostream>
#include <optional>

#include "subcommand.h"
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
               "                         (GS ( A and GS I 65)\n";
}

vprinter::EmulatorLine* g_line = nullptr;

extern "C" void StopOnSignal(int) {
  if (g_line != nullptr) g_line->Stop();
}

std::optional<int> ParseNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used, 0);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

struct Options {
  bool pty = false;
  std::optional<std::pair<std::string, int>> listen;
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

std::vector<std::uint8_t> Reply(std::uint8_t first, const std::string& text) {
  std::string reply = first != 0 ? std::string(1, static_cast<char>(first)) : std::string();
  reply += text;
  reply += '\0';
  return {reply.begin(), reply.end()};
}

std::optional<std::string> ParseOptions(const Arguments& args, Options& options) {
  auto& config = options.config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string* value = nullptr;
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
      const std::size_t slash = takeValue() ? value->find('/') : std::string::npos;
      if (slash == std::string::npos || slash == 0 || slash + 1 == value->size()) {
        return "--identity takes MAKER/MODEL";
      }
      config.makerReply = Reply(0x5F, value->substr(0, slash));
      config.nameReply = Reply(0x5F, value->substr(slash + 1));
    } else if (arg == "--firmware") {
      if (!takeValue()) return "--firmware needs a text";
      config.versionReply = Reply(0, *value);
      config.firmwareReply = Reply(0x5F, *value);
    } else {
      return "unknown argument " + arg;
    }
  }
  if (options.pty == options.listen.has_value()) return "give exactly one of --pty and --listen";
  if (config.pagesDir.empty()) return "--pages DIR is needed";
  return std::nullopt;
}

}  // namespace

int RunEmulate(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (const auto problem = ParseOptions(args, options)) return UsageError(kName, *problem);

  vprinter::Emulator emulator(options.config);
  emulator.OnPageWritten(
      [](const std::filesystem::path& path) { std::cout << "page " << path.string() << std::endl; });
  std::unique_ptr<vprinter::EmulatorLine> line =
      options.pty ? vprinter::EmulatorLine::OpenPty(emulator)
                  : vprinter::EmulatorLine::Listen(emulator, options.listen->first, options.listen->second);
  // The address is the first line, flushed at once: whoever started the
  // emulator reads it to know where to connect.
  std::cout << (options.pty ? "pty " : "listen ") << line->Address() << std::endl;

  g_line = line.get();
  struct sigaction action {};
  action.sa_handler = &StopOnSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  line->Run();
  g_line = nullptr;
  emulator.Finish();
  std::cout << "stopped" << std::endl;
  return 0;
}

}  // namespace pelcor_cli
