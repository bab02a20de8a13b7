// pelcor render: an ESC/POS byte stream to pictures of the paper, or to a
// list of its commands.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "subcommand.h"
#include "virtual_printer/glyphs.h"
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

// Base 0 lets the prefix pick the number base: "384", "0x180" and "0600" all give 384. The whole
// text must be used, so "384px" stops after 3 of 5 characters and gives nullopt. Text that is no
// number, or too large for an int, makes stoi throw and ends in nullopt too.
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
    // Moves i on to the option's value, so the loop does not see that value as an argument of its
    // own. Returns null, leaving i alone, when the option comes last.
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
      // A missing value and an unreadable one both become nullopt, so one test and one message
      // cover them.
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
      // A lone "-" also lands here, because the option test above lets it through as the name for
      // standard input.
      options.input = arg;
    } else {
      return "more than one input file: " + arg;
    }
  }
  if (options.input.empty()) return "no input file";
  // With --explain the output is optional, but giving both is allowed and does both jobs in one
  // run.
  if (!options.explain && options.output.empty()) return "-o OUT.png or -o DIR is needed (or --explain)";
  return std::nullopt;
}

// The input, read a piece at a time so that no more of it than a piece is
// in memory. A strip reads it twice (its height comes first in the file),
// so standard input is then kept in a temporary file.
class Input {
 public:
  // Leaves file_ null in just one case: standard input that is read once, straight from the
  // stream. Failures are thrown, since a constructor has no status to return.
  Input(const std::string& path, bool readTwice) : file_(nullptr, &std::fclose) {
    if (path != "-") {
      file_.reset(std::fopen(path.c_str(), "rb"));
      if (!file_) throw std::runtime_error("cannot read " + path);
    } else if (readTwice) {
      file_.reset(std::tmpfile());
      if (!file_) throw std::runtime_error("cannot keep standard input in a temporary file");
      Copy(stdin, file_.get());
    }
  }

  // Feeds all of it, from its start, and ends the stream.
  void FeedTo(vprinter::Interpreter& interpreter) {
    std::FILE* in = file_ ? file_.get() : stdin;
    // Starting over is what makes a second call give the same bytes. Standard input read directly
    // cannot be rewound, so it must be fed once only.
    if (file_) std::rewind(in);
    std::vector<std::uint8_t> piece(1 << 16);
    std::size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), in)) > 0) interpreter.Feed(piece.data(), got);
    // fread returns 0 both at the end and on an error. Without this test a failed read would pass
    // for a short but complete input.
    if (std::ferror(in)) throw std::runtime_error("cannot read the input");
    interpreter.Finish();
  }

 private:
  static void Copy(std::FILE* from, std::FILE* to) {
    char piece[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, from)) > 0) {
      if (std::fwrite(piece, 1, got, to) != got) throw std::runtime_error("cannot keep standard input");
    }
    if (std::ferror(from)) throw std::runtime_error("cannot read standard input");
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

void PrintExplainLine(const vprinter::ExplainLine& line) {
  char offset[24];
  // Pads to at least four hex digits: offset 27 prints as 0x001B, and larger offsets simply grow
  // wider.
  std::snprintf(offset, sizeof offset, "0x%04zX", line.offset);
  std::string name = line.name;
  // Pads short names to line up the meanings. The size test is needed because resize would cut a
  // longer name down to 8 characters.
  if (name.size() < 8) name.resize(8, ' ');
  std::cout << offset << "  " << name << "  " << line.meaning << "\n";
}

// Lets four kinds of event through to stderr and drops the others silently, so events that are not
// problems make no noise.
void ReportProblem(const vprinter::PrinterEvent& event) {
  using Kind = vprinter::PrinterEvent::Kind;
  if (event.kind != Kind::kUnknown && event.kind != Kind::kMalformed && event.kind != Kind::kTruncated &&
      event.kind != Kind::kPageLimit) {
    return;
  }
  char offset[24];
  std::snprintf(offset, sizeof offset, "0x%04zX", event.offset);
  std::cerr << "pelcor render: " << offset << ": " << event.detail << "\n";
}

// Needs a non-empty output, because back() on an empty string is undefined. PageSink tests for
// that before calling.
bool NamesFolder(const std::string& output) { return fs::is_directory(output) || output.back() == '/'; }

fs::path PagePath(const std::string& folder, std::size_t index) {
  char name[32];
  // The index counts from 0 and the file names from 1, so index 0 gives page-0001.png. Past 9999
  // the number takes a fifth digit.
  std::snprintf(name, sizeof name, "page-%04zu.png", index + 1);
  return fs::path(folder) / name;
}

// Each page goes where it belongs as it finishes, so only the page being
// drawn is in memory: into its own file in a folder, or counted for the
// strip, drawn on the second reading. The pages' names are listed after
// the explanation, when there is one, as they always were.
class PageSink {
 public:
  // Folder or single picture is decided once, before any page is written, so creating the folder
  // later cannot change the answer. The sink holds a reference to options, which must outlive it.
  explicit PageSink(const Options& options)
      : options_(options), folder_(!options.output.empty() && NamesFolder(options.output)) {}

  bool Strip() const { return !options_.output.empty() && !folder_; }
  std::size_t Pages() const { return size_.pages; }

  void Take(vprinter::Page&& page) {
    if (folder_) {
      // Waits for the first page, so an input that feeds no paper leaves no new folder behind.
      if (size_.pages == 0) fs::create_directories(options_.output);
      const fs::path path = PagePath(options_.output, size_.pages);
      vprinter::WritePng(page, path.string(), options_.border);
      if (!options_.explain) std::cout << path.string() << "\n";
    }
    // Comes last because the count so far serves as this page's index above. The strip also relies
    // on it: the sizes gathered here are what its picture is set up with on the second reading.
    size_.Count(page);
  }

  // After the first reading: the strip, or the names held back.
  void Finish(Input& input, const vprinter::PrinterConfig& config,
              std::shared_ptr<vprinter::GlyphCells> glyphs) {
    if (folder_) {
      for (std::size_t i = 0; options_.explain && i < size_.pages; ++i)
        std::cout << PagePath(options_.output, i).string() << "\n";
      return;
    }
    vprinter::PrinterConfig quiet = config;
    // The commands were already explained on the first reading. The other settings must stay the
    // same, so that the second reading yields the pages that were counted.
    quiet.explain = false;
    // No event handler is attached to this interpreter, so problems reported on the first reading
    // are not listed twice.
    vprinter::Interpreter again(quiet, std::move(glyphs));
    vprinter::PngStrip strip(options_.output, size_, options_.border);
    // The handler refers to the local strip, which outlives the feeding below. Pages are added as
    // they finish, in the order of the input.
    again.OnPage([&strip](vprinter::Page&& page) { strip.Add(page); });
    input.FeedTo(again);
    strip.Finish();
    std::cout << options_.output << "\n";
  }

 private:
  const Options& options_;
  bool folder_;
  vprinter::StripSize size_;
};

}  // namespace

int RunRender(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (const auto problem = ParseOptions(args, options)) return UsageError(kName, *problem);

  vprinter::PrinterConfig config;
  config.widthDots = options.width;
  config.chineseMode = options.chinese;
  config.explain = options.explain;
  PageSink sink(options);
  // The sink has to exist first: its Strip() tells the input whether standard input must be kept
  // for a second reading.
  Input input(options.input, sink.Strip());
  const auto glyphs = std::make_shared<vprinter::GlyphCells>();
  vprinter::Interpreter interpreter(config, glyphs);
  interpreter.OnEvent(&ReportProblem);
  interpreter.OnExplain(&PrintExplainLine);
  // All handlers are attached before the first byte is fed, since pages and events are delivered
  // while feeding.
  interpreter.OnPage([&sink](vprinter::Page&& page) { sink.Take(std::move(page)); });
  input.FeedTo(interpreter);
  // ParseOptions accepts an empty output only with --explain, so the listing was the whole job.
  if (options.output.empty()) return 0;
  // Checked ahead of Finish, so that no strip is started for zero pages.
  if (sink.Pages() == 0) {
    std::cerr << "pelcor render: " << options.input << " feeds no paper: no picture written\n";
    return 1;
  }
  sink.Finish(input, config, glyphs);
  return 0;
}

}  // namespace pelcor_cli
