// pelcor print: text, pictures, feeds, cuts and the drawer, in the order
// given. The whole job is built (files read, text converted, pictures
// decoded) before the link is opened, so bad input sends nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "confirmation.h"
#include "escpos_bytes.h"
#include "escpos_commands.h"
#include "pelcor_front_end.h"
#include "subcommand.h"
#include "table_items.h"
#include "text_encoding.h"
#include "transfer.h"

namespace pelcor_cli {

namespace {

using pelcor::escpos::kEsc;
using pelcor::escpos::kGs;
namespace esc = pelcor::escpos::esc;
namespace gs = pelcor::escpos::gs;

constexpr std::string_view kName = "print";
// --encoding's word for "whatever tables the printer model has".
constexpr std::string_view kProfileEncoding = "profile";

void PrintHelp() {
  std::cout <<
      "Usage: pelcor print --to ADDRESS [OPTIONS] ITEM...\n"
      "\n"
      "Prints the items in the order given:\n"
      "  --text TEXT         UTF-8 text; a line end is added when it has none\n"
      "  --text-file FILE    UTF-8 text from a file ('-' reads standard input)\n"
      "  --picture FILE      a BMP, JPEG, PNG or GIF picture\n"
      "  --pdf FILE          a PDF document: each page scaled to the paper's printable\n"
      "                      width (the profile's, or --width), trimmed of white at\n"
      "                      top and bottom; --pages 1-3,5 after it chooses pages\n"
      "  --feed N            feed N lines (0..255)\n"
      "  --cut               feed to the cutter and cut\n"
      "  --drawer            open the cash drawer: a pulse on pin 2, 50 ms on and 500 ms\n"
      "                      off unless --drawer-pulse says otherwise\n"
      "  --barcode SYSTEM:DATA  a bar code: UPC-A, UPC-E, EAN13, EAN8, CODE39, ITF,\n"
      "                      CODABAR, CODE93 or CODE128\n"
      "  --qr DATA           a QR code\n"
      "  --pdf417 DATA       a PDF417 symbol\n"
      "  --row 'A|B|C'       a row of a table: '|' separates the cells (\\| is a bar);\n"
      "                      cells too long wrap within their columns\n"
      "  --rule              a line across the paper\n"
      "  --receipt FILE      a receipt in ReceiptLine markup ('-' reads standard input),\n"
      "                      laid out for the paper of the --profile model\n"
      "\n"
      "Options:\n"
      "  --to ADDRESS        socket://HOST[:PORT], serial:DEVICE, usb://VVVV:PPPP,\n"
      "                      usb:DEVICE, parallel:DEVICE or file:PATH\n"
      "  --profile NAME      the printer's model (see 'pelcor probe --profiles')\n"
      "  --encoding NAME     gb18030 (the default without --profile: Chinese mode) or a code page\n"
      "                      chosen with ESC t: cp437, cp850, cp858, cp866, cp1252, ...;\n"
      "                      profile: each character in a table the printer model has,\n"
      "                      switching tables within a line where one cannot hold all\n"
      "  --replace           print '?' for characters the encoding lacks instead of\n"
      "                      refusing the job\n"
      "  --width 384|576     paper width in dots (58 or 80 mm); 576 unless given\n"
      "  --fit               scale pictures to the paper width, keeping their aspect\n"
      "  --dither RULE       threshold[=N] (dark when red, green or blue is below N;\n"
      "                      200 unless given), floyd-steinberg or atkinson\n"
      "  --drawer-pulse ON,OFF  the drawer pulse's times in ms (0..510 each), for every\n"
      "                      --drawer: e.g. 448,480 for a drawer that wants a longer push\n"
      "  --plain-raster      send pictures and PDF pages as full-width raster bands,\n"
      "                      white rows and margins included (compact raster unless given)\n"
      "  --quiet             no progress bar\n"
      "  --confirm[=SECONDS] after the job, wait until the printer says it printed it\n"
      "                      (GS r): the job's paper time at the printer's speed plus\n"
      "                      SECONDS (2 unless given); exit 1 with the reason (paper\n"
      "                      out, cover open, offline, the link failed, no answer)\n"
      "                      when it did not\n"
      "\n"
      "Codes (for every --barcode, --qr and --pdf417 that follows):\n"
      "  --code-height N     bar code height in dots, 1..255 (80)\n"
      "  --code-module N     dots a module: bar codes 2..6 (2), QR 1..16 (4),\n"
      "                      PDF417 2..8 (3)\n"
      "  --code-text WHERE   bar code text: none, above, below (the default) or both\n"
      "  --qr-level LEVEL    QR error correction: L, M (the default), Q or H\n"
      "  --as-picture        draw codes as pictures, not the printer's own commands\n"
      "\n"
      "Tables (for every --row that follows, and for rows given before the first\n"
      "of them; a row is as wide as the profile's line, or generic-58mm's with\n"
      "--width 384 and no --profile):\n"
      "  --columns W,W,...   column widths in cells; 0 or * share what is left\n"
      "                      (without it every column gets an even share)\n"
      "  --align A,A,...     l, c or r for each column (left unless given)\n"
      "  --row-size N        text of the rows 1..8 times as wide and tall\n"
      "\n"
      "Exit status: 0 printed (with --confirm: the printer said so), 1 the printer\n"
      "or link failed or did not confirm, 2 bad usage or input (then nothing is sent).\n"
      "\n"
      "Encodings:";
  for (const std::string_view name : TextEncodingNames()) std::cout << " " << name;
  std::cout << " " << kProfileEncoding << "\n";
}

// JobBuilder::Add has a case for each kind, so a new one needs its case there, and a place in
// RunPrint's needsModel test if it depends on the printer's model.
enum class ItemKind { Text, TextFile, Picture, Pdf, Feed, Cut, Drawer, Barcode, Qr, Pdf417, Row, Rule, Receipt };

// How codes are drawn: the options given before the code on the command
// line, kept with it.
struct CodeOptions {
  int height = ZQ_BARCODE_DEFAULT_HEIGHT;
  std::optional<int> module;  // unset: each kind's own default
  int text = ZQ_BARCODE_TEXT_BELOW;
  int qrLevel = ZQ_QR_LEVEL_M;
  bool asPicture = false;
};

// What value holds depends on the kind: the text itself, a file path, a number of lines,
// SYSTEM:DATA, or a row not yet split into cells. code and table are copies of the settings, so
// options further along the line don't change a code already added.
struct Item {
  ItemKind kind;
  std::string value;
  CodeOptions code = {};
  TableSettings table = {};
  std::string pages = {};  // --pdf: the pages chosen (empty: all)
};

struct Options {
  std::string address;
  std::string profile;
  std::string encodingName;  // empty: "profile" with --profile, else gb18030
  bool encodingGiven = false;  // --encoding was on the command line
  bool replace = false;
  int width = 576;
  pelcor::escpos::DrawerPulse drawerPulse = pelcor::escpos::kDefaultDrawerPulse;
  bool widthGiven = false;  // else a PDF takes the profile's printable width
  bool fit = false;
  ZqPictureOptions picture{0, 0, ZQ_DITHER_THRESHOLD, 200};
  bool ditherGiven = false;  // else a PDF takes the library's rule for documents
  bool plainRaster = false;  // --plain-raster: pictures without feeds and margins
  bool quiet = false;
  ConfirmRequest confirm;
  // The settings in force at this point of the command line, copied into each code as it is added:
  // in "--qr A --code-module 6 --qr B" only B gets 6 dots.
  CodeOptions code;
  TableSettings table;
  // Rows given before any --columns, --align or --row-size: they take the
  // settings given right after them ("--row A|B --columns 24,24"), until
  // the next row closes that run.
  std::vector<std::size_t> rowsAwaitingSettings;
  // Set once a table option has been accepted and not reset: rows after that no longer wait for
  // settings but take those already in force.
  bool tableSettingsSeen = false;
  std::vector<Item> items;
};

// Plain decimal digits only: no sign, blank or 0x, unlike what stoi would take. "007" is 7.
std::optional<int> ParseInt(const std::string& text, int lowest, int highest) {
  // Six digits at most keep the value below a million, so the multiplication below can't overflow
  // int.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// Returns nullopt when the rule was taken, else the message. A bare "threshold" leaves the level
// alone, so it is 200 unless an earlier "threshold=N" changed it.
std::optional<std::string> ParseDither(const std::string& rule, ZqPictureOptions& picture) {
  if (rule == "floyd-steinberg") {
    picture.dither = ZQ_DITHER_FLOYD_STEINBERG;
  } else if (rule == "atkinson") {
    picture.dither = ZQ_DITHER_ATKINSON;
  } else if (rule == "threshold") {
    picture.dither = ZQ_DITHER_THRESHOLD;
  } else if (rule.rfind("threshold=", 0) == 0) {
    // 10 is the length of "threshold=". The upper end is 256, one above the largest 8-bit colour
    // value, so that N can make every dot dark; N = 0 makes none dark, as no value lies below it.
    const std::optional<int> level = ParseInt(rule.substr(10), 0, 256);
    if (!level) return "--dither threshold=N takes N from 0 to 256";
    picture.dither = ZQ_DITHER_THRESHOLD;
    picture.threshold = *level;
  } else {
    return "--dither takes threshold[=N], floyd-steinberg or atkinson";
  }
  return std::nullopt;
}

// A code option: nullopt when arg is none, an empty string when it was
// taken, else what is wrong with it.
template <typename Value>
std::optional<std::string> ParseCodeOption(const std::string& arg, Value&& value, CodeOptions& code) {
  // Takes no value, so it is dealt with before value() is called.
  if (arg == "--as-picture") {
    code.asPicture = true;
    return std::string();
  }
  // value() moves the caller's index on by one argument. It may be called only once arg is known
  // to belong here; otherwise an option meant for a later parser would lose its value.
  if (arg != "--code-height" && arg != "--code-module" && arg != "--code-text" && arg != "--qr-level") {
    return std::nullopt;
  }
  const std::string* v = value();
  if (arg == "--code-height") {
    if (v == nullptr || !ParseInt(*v, 1, 255)) return std::string("--code-height takes 1 to 255 dots");
    code.height = *ParseInt(*v, 1, 255);
  } else if (arg == "--code-module") {
    // The kind of code isn't known yet, so only the widest range, that of QR codes, is checked.
    // The narrower ranges are left to the encoding in AddCode, where each item has its kind.
    if (v == nullptr || !ParseInt(*v, 1, 16)) return std::string("--code-module takes 1 to 16 dots");
    code.module = *ParseInt(*v, 1, 16);
  } else if (arg == "--code-text") {
    static const std::pair<const char*, int> kWhere[] = {{"none", ZQ_BARCODE_TEXT_NONE},
                                                         {"above", ZQ_BARCODE_TEXT_ABOVE},
                                                         {"below", ZQ_BARCODE_TEXT_BELOW},
                                                         {"both", ZQ_BARCODE_TEXT_BOTH}};
    // A missing value matches no entry, so it ends in the same message as an unknown word.
    const auto found = std::find_if(std::begin(kWhere), std::end(kWhere),
                                    [&](const auto& entry) { return v != nullptr && *v == entry.first; });
    if (found == std::end(kWhere)) return std::string("--code-text takes none, above, below or both");
    code.text = found->second;
  } else {
    // The position in this string is the level's offset, so its order must follow the constants:
    // "q" becomes Q, found at 2, and gives ZQ_QR_LEVEL_L + 2. Small letters are accepted.
    static const std::string kLevels = "LMQH";
    if (v == nullptr || v->size() != 1 || kLevels.find(static_cast<char>(std::toupper(v->front()))) == std::string::npos) {
      return std::string("--qr-level takes L, M, Q or H");
    }
    // L, M, Q, H are ZQ_QR_LEVEL_L .. ZQ_QR_LEVEL_H in order.
    code.qrLevel = ZQ_QR_LEVEL_L + static_cast<int>(kLevels.find(static_cast<char>(std::toupper(v->front()))));
  }
  return std::string();
}

// A table option or item: nullopt when arg is none, an empty string when it
// was taken, else what is wrong with it.
template <typename Value>
std::optional<std::string> ParseTableOption(const std::string& arg, Value&& value, Options& options) {
  if (arg == "--rule") {
    options.items.push_back({ItemKind::Rule, {}});
    return std::string();
  }
  // As in ParseCodeOption, arg must be known to belong here before value() takes the next
  // argument.
  if (arg != "--row" && arg != "--columns" && arg != "--align" && arg != "--row-size") return std::nullopt;
  const std::string* v = value();
  if (v == nullptr) return arg + " needs a value";
  if (arg == "--row") {
    // Before any table option, a row's future position in items is noted so that it can be given
    // its settings later. After one, a new row ends the waiting: the rows noted keep what they
    // have, and this row takes the settings in force.
    if (!options.tableSettingsSeen) options.rowsAwaitingSettings.push_back(options.items.size());
    else options.rowsAwaitingSettings.clear();
    options.items.push_back({ItemKind::Row, *v, {}, options.table});
    return std::string();
  }
  if (arg == "--columns") {
    if (auto problem = ParseColumnWidths(*v, options.table)) return problem;
  } else if (arg == "--align") {
    if (auto problem = ParseColumnAligns(*v, options.table)) return problem;
  } else {
    const std::optional<int> size = ParseInt(*v, 1, 8);
    if (!size) return std::string("--row-size takes 1 to 8");
    options.table.size = *size;
  }
  options.tableSettingsSeen = true;
  // Runs after each accepted option, so several in a row add up. In "--row A --columns 9,9 --align
  // l,r --row B --columns 5,5", A gets the widths 9,9 and then the alignment too; B starts with
  // both and empties the waiting list, so the last option changes neither A nor B.
  for (const std::size_t row : options.rowsAwaitingSettings) options.items[row].table = options.table;
  return std::string();
}

// Fills options; a message for the user when the command line is wrong.
std::optional<std::string> ParseOptions(const Arguments& args, Options& options) {
  // Code and table settings work by position, as each item copies them. The address, profile,
  // encoding, width, dithering and drawer pulse are single values for the whole job: they count
  // wherever they stand, and the last one given wins.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Gives null at the end of the line. Otherwise it takes the next argument whatever it looks
    // like, so a text may begin with dashes.
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    const auto needs = [&](const char* what) { return arg + " needs " + what; };
    if (arg == "--to") {
      const std::string* v = value();
      if (v == nullptr) return needs("an address");
      options.address = *v;
    } else if (arg == "--profile") {
      const std::string* v = value();
      if (v == nullptr) return needs("a profile name");
      options.profile = *v;
    } else if (arg == "--encoding") {
      const std::string* v = value();
      if (v == nullptr) return needs("an encoding name");
      options.encodingName = *v;
      options.encodingGiven = true;
    } else if (arg == "--replace") {
      options.replace = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--fit") {
      options.fit = true;
    } else if (arg == "--plain-raster") {
      options.plainRaster = true;
    } else if (arg == "--width") {
      const std::string* v = value();
      // Compared as text, so the stoi below can't fail and forms such as "0384" are refused.
      if (v == nullptr || (*v != "384" && *v != "576")) return "--width takes 384 or 576";
      options.width = std::stoi(*v);
      options.widthGiven = true;
    } else if (arg == "--dither") {
      const std::string* v = value();
      if (v == nullptr) return needs("a rule");
      if (auto problem = ParseDither(*v, options.picture)) return problem;
      options.ditherGiven = true;
    } else if (arg == "--pdf") {
      const std::string* v = value();
      if (v == nullptr) return needs("a file");
      options.items.push_back({ItemKind::Pdf, *v});
    } else if (arg == "--pages") {
      const std::string* v = value();
      if (v == nullptr || v->empty()) return needs("pages such as 1-3,5");
      // Looks at the last item only, so "--pdf FILE --cut --pages 1" is refused: the pages must be
      // chosen before another item follows. A second --pages for the same document replaces the
      // first.
      if (options.items.empty() || options.items.back().kind != ItemKind::Pdf) return "--pages follows a --pdf FILE";
      options.items.back().pages = *v;
    } else if (arg == "--text" || arg == "--text-file" || arg == "--picture") {
      const std::string* v = value();
      if (v == nullptr) return needs(arg == "--text" ? "a text" : "a file");
      const ItemKind kind = arg == "--text" ? ItemKind::Text : arg == "--picture" ? ItemKind::Picture : ItemKind::TextFile;
      options.items.push_back({kind, *v});
    } else if (arg == "--feed") {
      const std::string* v = value();
      // The number is checked here but kept as text; Add converts it again and relies on this
      // range.
      if (v == nullptr || !ParseInt(*v, 0, 255)) return "--feed takes a number of lines from 0 to 255";
      options.items.push_back({ItemKind::Feed, *v});
    } else if (arg == "--barcode" || arg == "--qr" || arg == "--pdf417") {
      const std::string* v = value();
      if (v == nullptr) return needs(arg == "--barcode" ? "SYSTEM:DATA" : "data");
      const ItemKind kind = arg == "--barcode" ? ItemKind::Barcode : arg == "--qr" ? ItemKind::Qr : ItemKind::Pdf417;
      options.items.push_back({kind, *v, options.code});
    } else if (auto confirmProblem = ParseConfirmOption(arg, options.confirm)) {
      // nullopt from such a parser means the option isn't its own, and the chain goes on to the
      // next branch. An empty string means it was taken. Only a text with something in it is a
      // problem to report. The code and table parsers answer in the same way.
      if (!confirmProblem->empty()) return confirmProblem;
    } else if (auto problem = ParseCodeOption(arg, value, options.code)) {
      if (!problem->empty()) return problem;
    } else if (arg == "--receipt") {
      const std::string* v = value();
      if (v == nullptr) return needs("a file");
      // Of the code settings a receipt uses only asPicture.
      options.items.push_back({ItemKind::Receipt, *v, options.code});
    } else if (auto tableProblem = ParseTableOption(arg, value, options)) {
      if (!tableProblem->empty()) return tableProblem;
    } else if (arg == "--cut") {
      options.items.push_back({ItemKind::Cut, {}});
    } else if (arg == "--drawer") {
      options.items.push_back({ItemKind::Drawer, {}});
    } else if (arg == "--drawer-pulse") {
      const std::string* v = value();
      const auto pulse = v == nullptr ? std::nullopt : pelcor::escpos::ParseDrawerPulseTimes(*v);
      if (!pulse) return "--drawer-pulse takes ON,OFF: two times in ms from 0 to 510";
      options.drawerPulse = *pulse;
    } else {
      return "unknown option '" + arg + "'";
    }
  }
  if (options.address.empty()) return "--to ADDRESS is required";
  if (options.items.empty()) return "nothing to print: give --text, --text-file, --picture, --pdf, --barcode, --qr, --pdf417, --row, --rule, --receipt, --feed, --cut or --drawer";
  // Done after the loop, so "--fit --width 384" and "--width 384 --fit" both scale to 384. Without
  // --fit the width stays 0 and pictures keep their size.
  if (options.fit) options.picture.fitWidth = options.width;
  return std::nullopt;
}

// nullopt means the input can't be read; an empty string is an empty file, which is no error.
// Standard input can be read to its end only once, so a second '-' item would find it empty.
std::optional<std::string> ReadWhole(const std::string& path) {
  if (path == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  // Streaming an empty file sets failbit on content, not on file, so testing file for bad()
  // reports real read errors only.
  if (file.bad()) return std::nullopt;
  return content.str();
}

void Append(std::vector<std::uint8_t>& job, const std::vector<std::uint8_t>& bytes) {
  job.insert(job.end(), bytes.begin(), bytes.end());
}

// Builds the bytes of the whole job. On a problem, says which item on
// stderr and gives nullopt.
class JobBuilder {
 public:
  // One table for all text, or (no encoding) the tables of the link's printer.
  JobBuilder(const Options& options, std::optional<TextEncoding> encoding, ZqLink* link)
      : options_(options), encoding_(encoding), link_(link) {}

  // Gives the whole job or nothing: the first item that fails ends it. The bytes are moved out of
  // job_, so a builder is good for one call.
  std::optional<std::vector<std::uint8_t>> Build() {
    job_ = pelcor::escpos::AsBytes(pelcor::escpos::InitializeCommand());  // no modes left from an earlier job
    for (const Item& item : options_.items) {
      if (!Add(item)) return std::nullopt;
    }
    return std::move(job_);
  }

 private:
  // Adds one item's bytes to the end of job_. False means that the reason is already on standard
  // error, so callers just pass it on.
  bool Add(const Item& item) {
    switch (item.kind) {
      case ItemKind::Text: return AddText(item.value, "--text");
      case ItemKind::TextFile: {
        const std::optional<std::string> text = ReadWhole(item.value);
        if (!text) return Fail("cannot read '" + item.value + "'");
        return AddText(*text, item.value == "-" ? "standard input" : item.value);
      }
      case ItemKind::Picture: return AddPicture(item.value);
      case ItemKind::Pdf: return AddPdf(item);
      case ItemKind::Feed:
        // ParseOptions accepted only 0 to 255, so stoi can't throw and the cast loses nothing: "3"
        // becomes the byte 3 after the two command bytes.
        Append(job_, {kEsc, esc::kFeedLines, static_cast<std::uint8_t>(std::stoi(item.value))});
        return true;
      case ItemKind::Cut: Append(job_, pelcor::escpos::AsBytes(pelcor::escpos::CutCommand())); return true;
      case ItemKind::Drawer:
        Append(job_, pelcor::escpos::AsBytes(pelcor::escpos::DrawerPulseCommand(options_.drawerPulse)));
        return true;
      case ItemKind::Barcode:
      case ItemKind::Qr:
      case ItemKind::Pdf417: return AddCode(item);
      case ItemKind::Row:
      case ItemKind::Rule: return AddTableItem(item);
      case ItemKind::Receipt: return AddReceipt(item);
    }
    // Each kind returns inside the switch; this is for a value outside the enumeration.
    return false;
  }

  // A code for the link's printer model, through the library's encode-only
  // exports (the same bytes ZqPrintBarcode and the others send).
  bool AddCode(const Item& item) {
    const CodeOptions& code = item.code;
    // Without --as-picture the form is left to the profile of the link's printer, which is why
    // codes need the link before the job is built.
    const int32_t form = code.asPicture ? ZQ_SYMBOL_PICTURE : ZQ_SYMBOL_AS_PROFILE_ALLOWS;
    char why[256] = "";
    std::vector<std::uint8_t> bytes;
    std::string what;
    // Asks for the size first, then for the bytes.
    const auto encoded = [&](auto&& encode) {
      // A null buffer asks how many bytes are needed; a negative answer is a status and is passed
      // on. The second call must give the same size as the first, otherwise the bytes don't count
      // as made.
      const int32_t size = encode(nullptr, 0);
      if (size < 0) return size;
      bytes.resize(static_cast<std::size_t>(size));
      return encode(bytes.data(), bytes.size()) == size ? size : int32_t{ZQ_STATUS_NOT_DONE};
    };
    int32_t status = 0;
    if (item.kind == ItemKind::Barcode) {
      // The first colon splits, so data may hold more of them: "CODE128:a:b" is the system CODE128
      // with the data "a:b". Without a colon the library isn't called and the status is set to
      // invalid argument directly.
      const std::size_t colon = item.value.find(':');
      const std::string system = item.value.substr(0, colon);
      const std::string data = colon == std::string::npos ? std::string() : item.value.substr(colon + 1);
      const ZqBarcodeOptions options{code.height, code.module.value_or(ZQ_BARCODE_DEFAULT_MODULE_WIDTH), code.text, 0,
                                     form};
      status = colon == std::string::npos ? int32_t{ZQ_STATUS_INVALID_ARGUMENT} : encoded([&](std::uint8_t* out, size_t n) {
        return ZqEncodeBarcode(link_, system.c_str(), data.c_str(), &options, out, n, why, sizeof why);
      });
      // A missing colon and an unknown system share one message that lists the choices. The test
      // compares the library's message word for word, so a change of its wording would lose this
      // list and print the plain reason instead.
      if (colon == std::string::npos || std::string_view(why) == "unknown bar code system") {
        return Fail("--barcode takes SYSTEM:DATA with SYSTEM one of UPC-A, UPC-E, EAN13, EAN8, CODE39, ITF, "
                    "CODABAR, CODE93, CODE128");
      }
      what = "--barcode " + item.value;
    } else if (item.kind == ItemKind::Qr) {
      const ZqQrOptions options{code.module.value_or(ZQ_QR_DEFAULT_MODULE_SIZE), code.qrLevel, form};
      status = encoded([&](std::uint8_t* out, size_t n) {
        return ZqEncodeQrCode(link_, item.value.c_str(), &options, out, n, why, sizeof why);
      });
      what = "--qr";
    } else {
      const ZqPdf417Options options{0,
                                    0,
                                    code.module.value_or(ZQ_PDF417_DEFAULT_MODULE_WIDTH),
                                    ZQ_PDF417_DEFAULT_ROW_HEIGHT,
                                    ZQ_PDF417_DEFAULT_ERROR_LEVEL,
                                    form};
      status = encoded([&](std::uint8_t* out, size_t n) {
        return ZqEncodePdf417(link_, item.value.c_str(), &options, out, n, why, sizeof why);
      });
      what = "--pdf417";
    }
    if (status < 0) {
      // The library's own reason when it wrote one, else the bare status number, so a failure is
      // never silent.
      return Fail(what + ": " + (why[0] != '\0' ? std::string(why) : "cannot be made (status " + std::to_string(status) + ")"));
    }
    Append(job_, bytes);
    return true;
  }

  bool AddText(std::string text, const std::string& source) {
    // The next item has to begin on a line of its own: "abc" becomes "abc\n", while a text that
    // ends with a line end gets no second one. An empty text prints as one empty line.
    if (text.empty() || text.back() != '\n') text += '\n';
    // With one encoding chosen, the text is converted to that table alone. Without it the link's
    // printer decides, character by character, starting from the tables that printerTables_ says
    // are selected; RunPrint has opened the link in that case.
    const EncodedText encoded = encoding_ ? EncodeText(text, *encoding_, options_.replace)
                                          : EncodeTextForPrinter(link_, text, options_.replace, printerTables_);
    if (encoded.problem) {
      const TextProblem& p = *encoded.problem;
      std::string where = source;
      if (p.line > 0) where += ": line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
      return Fail(where + ": " + p.message + (options_.replace ? "" : " (--replace prints '?' instead)"));
    }
    // The table is selected before the first text and stays in force for the texts after it. It is
    // selected again only when a row, a rule or a receipt in between has cleared
    // encodingSelected_. Texts without a single encoding skip this.
    if (encoding_ && !encodingSelected_) {
      Append(job_, SelectEncodingCommands(*encoding_));
      encodingSelected_ = true;
      // What the rows and receipts after this text find the printer in.
      printerTables_ = encoding_->codePage < 0 ? ZqTextState{-1, 1} : ZqTextState{encoding_->codePage, 0};
    }
    Append(job_, encoded.bytes);
    return true;
  }

  // Rows and rules come from the library, laid out on the link's paper.
  // A row is laid out in the cells its characters take on paper, which
  // the model's own tables give (a Latin letter in Chinese mode would take
  // two), so rows use them unless --encoding names one table.
  bool AddTableItem(const Item& item) {
    // encoding_ alone isn't enough, since it also holds the gb18030 used when neither --encoding
    // nor --profile is given. With just --row the name passed on is therefore empty and the
    // model's tables are used; with "--encoding cp850" it is "cp850".
    const bool forced = encoding_ && options_.encodingGiven;
    const TableText text{forced ? std::string(encoding_->name) : std::string(), options_.replace};
    const TableItemBytes made = item.kind == ItemKind::Row
                                    ? RowBytes(link_, SplitRow(item.value), item.table, text, printerTables_)
                                    : RuleBytes(link_, text, printerTables_);
    if (!made.problem.empty()) {
      return Fail((item.kind == ItemKind::Row ? "--row '" + item.value + "'" : std::string("--rule")) + ": " +
                  made.problem);
    }
    Append(job_, made.bytes);
    // The row may have left another table selected than the text items'.
    if (!forced) encodingSelected_ = false;
    return true;
  }

  // Decoded once by the library, which also decides on bands for a
  // picture too tall for one raster image; compact unless --plain-raster.
  bool AddPicture(const std::string& path) {
    // Asked first so that a missing or unreadable file gets its own message instead of being
    // reported as no picture.
    if (access(path.c_str(), R_OK) != 0) return Fail("cannot read '" + path + "'");
    using pelcor::front_end::PictureProblem;
    const pelcor::front_end::RasterPicture picture =
        pelcor::front_end::RasterPictureFile(path.c_str(), options_.picture, !options_.plainRaster);
    // A problem ends the item before any of its bytes reach job_. What passes may still be wider
    // than the paper, which the next test only warns about.
    switch (picture.problem) {
      case PictureProblem::kNone: break;
      case PictureProblem::kBadOptions: return Fail("picture options out of range");
      case PictureProblem::kTooLarge: return Fail("'" + path + "' is too large for the printer's picture command");
      case PictureProblem::kNotAPicture:
        return Fail("'" + path + "' is not a picture that can be decoded (BMP, JPEG, PNG, GIF)");
    }
    // Only a warning, the job still goes out. The width compared is that of --width, 576 unless
    // given, even when a profile was named.
    if (picture.width > options_.width) {
      std::cerr << "pelcor print: warning: '" << path << "' is " << picture.width << " dots wide, the paper "
                << options_.width << " (--fit scales it)\n";
    }
    Append(job_, picture.bytes);
    return true;
  }

  // The document's bytes as ZqPrintPdf sends them to the printer of the
  // job's profile, caught in a capture file: every page is drawn and checked
  // here, before the job's first byte goes out.
  bool AddPdf(const Item& item) {
    // mkstemp writes the name it chose over the six X's, so the string must be modifiable, and
    // from then on it holds the real path.
    std::string capture = (std::filesystem::temp_directory_path() / "pelcor-pdf-XXXXXX").string();
    const int descriptor = mkstemp(capture.data());
    if (descriptor < 0) return Fail("cannot make a temporary file for '" + item.value + "'");
    // Only the name is needed: the library opens the file itself through the address. The file
    // stays in place, so the name remains taken.
    close(descriptor);
    std::string address = "file:" + capture;
    // Gives the scratch link the same model as the real one, so the pages are laid out for that
    // printer's paper.
    if (!options_.profile.empty()) address += "?profile=" + options_.profile;
    ZqLink* scratch = nullptr;
    // When this fails, printing is skipped but the clean-up below still runs; reason is then empty
    // and the message shows the status number.
    std::int32_t status = ZqOpenLink(address.c_str(), &scratch);
    char reason[512] = "";
    if (status == ZQ_STATUS_OK) {
      ZqPdfOptions pdf{};
      pdf.pages = item.pages.c_str();
      // Otherwise the zeroed options stand, which leave the choice to the library's rule for
      // documents.
      if (options_.ditherGiven) pdf.dots = options_.picture;
      // The copied picture options may carry the width that --fit set, which is meant for
      // pictures. Both fields are therefore set anew: no band height, and a width only when
      // --width was given, else 0 for the profile's own.
      pdf.dots.bandHeight = 0;
      pdf.dots.fitWidth = options_.widthGiven ? options_.width : 0;
      pdf.plain = options_.plainRaster ? 1 : 0;
      status = ZqPrintPdf(scratch, item.value.c_str(), &pdf, reason, sizeof reason);
      // Closed before the capture is read, so nothing is still writing to it through this link.
      ZqCloseLink(scratch);
    }
    const std::optional<std::string> bytes = status == ZQ_STATUS_OK ? ReadWhole(capture) : std::nullopt;
    // Removed before the outcome is judged, so that a refused document leaves no file behind
    // either. The bytes are already in memory.
    std::filesystem::remove(capture);
    if (!bytes) {
      return Fail("'" + item.value + "': " + (reason[0] != '\0' ? std::string(reason) : "cannot be printed (status " +
                                                                                    std::to_string(status) + ")"));
    }
    job_.insert(job_.end(), bytes->begin(), bytes->end());
    return true;
  }

  // The receipt as the library makes it for the link's printer; its
  // problems each named by file and markup line.
  bool AddReceipt(const Item& item) {
    const std::string source = item.value == "-" ? "standard input" : item.value;
    const std::optional<std::string> markup = ReadWhole(item.value);
    if (!markup) return Fail("cannot read '" + item.value + "'");
    // The markup goes to the library as a C string, which would end at a NUL and silently lose the
    // rest of the receipt.
    if (markup->find('\0') != std::string::npos) return Fail(source + ": the markup holds a NUL byte");
    const ZqReceiptOptions options{0, options_.replace ? ZQ_UNPRINTABLE_REPLACE : ZQ_UNPRINTABLE_REFUSE,
                                   item.code.asPicture ? ZQ_SYMBOL_PICTURE : ZQ_SYMBOL_AS_PROFILE_ALLOWS};
    // Starts out as zeros, so an empty first character below means that the library wrote no
    // problems.
    std::vector<char> problems(64 * 1024);
    const auto length = static_cast<std::int32_t>(problems.size());
    // The first call has no output buffer: it gives the size needed and collects the problems
    // found in the markup, one a line.
    const std::int32_t size = ZqEncodeReceipt(link_, markup->c_str(), &options, nullptr, 0, problems.data(), length);
    if (size == ZQ_STATUS_INVALID_ARGUMENT && problems[0] != '\0') {
      std::istringstream lines(problems.data());
      for (std::string line; std::getline(lines, line);) {
        // "line N: why" becomes "FILE:N: why", as compilers name places.
        const std::string prefix = "line ";
        std::cerr << "pelcor print: " << source << ":"
                  << (line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : " " + line) << "\n";
      }
      return false;
    }
    if (size < 0) return Fail(source + ": the receipt cannot be made (status " + std::to_string(size) + ")");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The second call fills the buffer and must agree with the first on the size. The problems
    // were asked for already, so it passes no room for them.
    if (ZqEncodeReceipt(link_, markup->c_str(), &options, bytes.data(), bytes.size(), nullptr, 0) != size) {
      return Fail(source + ": the receipt cannot be made");
    }
    Append(job_, bytes);
    // The receipt begins with ESC @: the tables text items selected are gone.
    printerTables_ = ZqTextState{-1, 0};
    encodingSelected_ = false;
    return true;
  }

  // Returns false so that a method can report and give up in one statement, "return Fail(...)".
  static bool Fail(const std::string& message) {
    std::cerr << "pelcor print: " << message << "\n";
    return false;
  }

  // A reference, so the options must outlive the builder. RunPrint keeps them for the whole call
  // and uses the builder as a temporary.
  const Options& options_;
  const std::optional<TextEncoding> encoding_;
  // Not owned: RunPrint opens and closes it. It is null when no item needs the model, no profile
  // was named and one encoding serves all text; texts, pictures, PDFs, feeds, cuts and the drawer
  // then get by without it.
  ZqLink* const link_;
  std::vector<std::uint8_t> job_;
  // True while the table selected last in job_ is known to be that of encoding_. Whatever may
  // select another has to clear it, or the next text would print in the wrong characters.
  bool encodingSelected_ = false;
  // The text state that the bytes so far leave the printer in, handed to the library for rows,
  // rules and text by profile. A selected code page 16 is kept as {16, 0}, an encoding without a
  // code page as {-1, 1}; {-1, 0} is the unknown state.
  ZqTextState printerTables_{-1, 0};  // after ESC @: not known
};

}  // namespace

// Returns 0 when the job was sent, and confirmed if that was asked for, 1 when the link or the
// confirmation failed, and 2 when an item can't be made. In that last case none of the job's bytes
// have been sent.
int RunPrint(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (const std::optional<std::string> problem = ParseOptions(args, options)) return UsageError(kName, *problem);
  // A user who names the printer's model wants its tables; without one the
  // text goes out in Chinese mode as it always has.
  if (options.encodingName.empty()) options.encodingName = options.profile.empty() ? "gb18030" : std::string(kProfileEncoding);
  // "profile" names no single table, so it is the one word allowed to go on without an encoding
  // found; JobBuilder then takes the tables from the link.
  const bool byProfile = options.encodingName == kProfileEncoding;
  const std::optional<TextEncoding> encoding = FindTextEncoding(options.encodingName);
  if (!encoding && !byProfile) return UsageError(kName, "unknown encoding '" + options.encodingName + "'");

  // The printer's tables come with its link, so that link is opened first;
  // a refused text still sends nothing. Rows, rules, receipts and codes
  // take the paper's width and what the printer has from the profile too.
  const bool needsModel = std::any_of(options.items.begin(), options.items.end(), [](const Item& item) {
    return item.kind == ItemKind::Row || item.kind == ItemKind::Rule || item.kind == ItemKind::Receipt ||
           item.kind == ItemKind::Barcode || item.kind == ItemKind::Qr || item.kind == ItemKind::Pdf417;
  });
  ZqLink* link = nullptr;
  // Opened before the job is built only when something depends on the model. Otherwise the link
  // waits until the job is complete, so a mistake in an item is reported without touching the
  // printer.
  if (byProfile || !options.profile.empty() || needsModel) {
    // Without a model named, a table on 58 mm paper takes the line of the
    // generic 58 mm printer.
    const std::string profile = !options.profile.empty() || options.width != 384 ? options.profile : "generic-58mm";
    if (const int status = OpenLinkWithProfile(kName, options.address, profile, &link); status != 0) return status;
  }
  const std::optional<std::vector<std::uint8_t>> job = JobBuilder(options, encoding, link).Build();
  if (!job) {
    // The link may have been opened above for the model's sake, so it has to be closed here,
    // though nothing of the job went over it.
    if (link != nullptr) ZqCloseLink(link);
    return 2;
  }
  // A link opened for the model is used for sending too, and is not opened a second time.
  if (link == nullptr) {
    if (const int status = OpenLinkWithProfile(kName, options.address, options.profile, &link); status != 0) return status;
  }
  ProgressBar bar(stdout, job->size(), WantsProgress(options.quiet));
  // Taken before sending, so that the report of a broken job can tell its bytes from those the
  // link had counted earlier.
  const std::uint64_t sentBefore = BytesSentOn(link);
  int result = 0;
  // Confirmation is asked for only when all bytes went out; after a failed send the report of what
  // is missing is the answer.
  if (!SendAll(link, *job, bar)) {
    ReportUnsentJob(kName, link, options.address, sentBefore, job->size());
    result = 1;
  } else if (options.confirm.wanted) {
    result = ConfirmPrinted(kName, link, options.address, options.confirm, job->size());
  }
  // The close stands first in the test, so it happens whatever came before. It can fail although
  // SendAll succeeded, and the job then counts as failed; if an earlier failure was reported
  // already, no second message follows.
  if (ZqCloseLink(link) != ZQ_STATUS_OK && result == 0) {
    std::cerr << "pelcor print: the printer did not take the whole job (" << options.address << ")\n";
    result = 1;
  }
  return result;
}

}  // namespace pelcor_cli
