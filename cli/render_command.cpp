// pelcor render: an ESC/POS byte stream to pictures of the paper, or to a
// list of its commands.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "subcommand.h"
#include "virtual_printer/interpreter.h"
#include "virtual_printer/png_output.h"

namespace pelcor_cli {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kName = "render";

void PrintHelp() {
  std::cout << "Usage: pelcor render IN.bin -o OUT.png [--width 384|576] [--border DOTS]\n"
               "       pelcor render IN.bin -o DIR/ [--width 384|576]\n"
               "       pelcor render --explain IN.bin\n"
               "\n"
               "Reads the bytes a program sends to an ESC/POS printer (a capture file such as\n"
               "cmd.dat) and draws the paper at 203 dpi, 576 dots wide (80 mm) unless --width\n"
               "says 384 (58 mm). With -o FILE.png every page goes into one picture, the cuts\n"
               "drawn as dashed lines; with -o DIR (an existing folder, or a name ending in /)\n"
               "each page is DIR/page-0001.png, page-0002.png, ... A page ends at each cut\n"
               "(GS V) and label feed (GS FF). IN.bin may be - for standard input.\n"
               "\n"
               "  --explain     print each command on a line: offset, command, meaning\n"
               "  --border N    white dots around each picture (quiet zone for scanners)\n"
               "  --no-chinese  start outside Chinese mode (bytes 80..FF are one-byte\n"
               "                characters of the ESC t table until FS &)\n"
               "\n"
               "Unknown and malformed commands are listed on stderr with their offsets and\n"
               "skipped; they do not stop the rendering.\n";
}

struct Options {
  std::string input;
  std::string output;
  int width = 576;
  int border = 0;
  bool explain = false;
  bool chinese = true;
};

std::optional<int> ParseNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used, 0);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Fills options; a message for the user on failure.
std::optional<std::string> ParseOptions(const Arguments& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "--no-chinese") {
      options.chinese = false;
    } else if (arg == "-o" || arg == "--output") {
      const std::string* v = value();
      if (v == nullptr) return "-o needs a file or folder";
      options.output = *v;
    } else if (arg == "--width") {
      const std::string* v = value();
      const std::optional<int> width = v ? ParseNumber(*v) : std::nullopt;
      if (!width || (*width != 384 && *width != 576)) return "--width takes 384 or 576";
      options.width = *width;
    } else if (arg == "--border") {
      const std::string* v = value();
      const std::optional<int> border = v ? ParseNumber(*v) : std::nullopt;
      if (!border || *border < 0 || *border > 1000) return "--border takes 0 to 1000 dots";
      options.border = *border;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return "unknown option " + arg;
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      return "more than one input file: " + arg;
    }
  }
  if (options.input.empty()) return "no input file";
  if (!options.explain && options.output.empty()) return "-o OUT.png or -o DIR is needed (or --explain)";
  return std::nullopt;
}

std::vector<std::uint8_t> ReadInput(const std::string& path) {
  std::ifstream in;
  std::istream* stream = &std::cin;
  if (path != "-") {
    in.open(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    stream = &in;
  }
  return {std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()};
}

void PrintExplain(const std::vector<vprinter::ExplainLine>& lines) {
  for (const vprinter::ExplainLine& line : lines) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%04zX", line.offset);
    std::string name = line.name;
    if (name.size() < 8) name.resize(8, ' ');
    std::cout << offset << "  " << name << "  " << line.meaning << "\n";
  }
}

void ReportProblems(const std::vector<vprinter::PrinterEvent>& events) {
  using Kind = vprinter::PrinterEvent::Kind;
  for (const vprinter::PrinterEvent& event : events) {
    if (event.kind != Kind::kUnknown && event.kind != Kind::kMalformed && event.kind != Kind::kTruncated &&
        event.kind != Kind::kPageLimit) {
      continue;
    }
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%04zX", event.offset);
    std::cerr << "pelcor render: " << offset << ": " << event.detail << "\n";
  }
}

bool NamesFolder(const std::string& output) { return fs::is_directory(output) || output.back() == '/'; }

void WritePages(const std::vector<vprinter::Page>& pages, const Options& options) {
  if (NamesFolder(options.output)) {
    fs::create_directories(options.output);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "page-%04zu.png", i + 1);
      const fs::path path = fs::path(options.output) / name;
      vprinter::WritePng(pages[i], path.string(), options.border);
      std::cout << path.string() << "\n";
    }
    return;
  }
  vprinter::WritePngStrip(pages, options.output, options.border);
  std::cout << options.output << "\n";
}

}  // namespace

int RunRender(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (const auto problem = ParseOptions(args, options)) return UsageError(kName, *problem);
  const std::vector<std::uint8_t> bytes = ReadInput(options.input);

  vprinter::PrinterConfig config;
  config.widthDots = options.width;
  config.chineseMode = options.chinese;
  config.explain = options.explain;
  const vprinter::RenderResult result = vprinter::Render(bytes, config);
  ReportProblems(result.events);
  if (options.explain) PrintExplain(result.explain);
  if (options.output.empty()) return 0;
  if (result.pages.empty()) {
    std::cerr << "pelcor render: " << options.input << " feeds no paper: no picture written\n";
    return 1;
  }
  WritePages(result.pages, options);
  return 0;
}

}  // namespace pelcor_cli
