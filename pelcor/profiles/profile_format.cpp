/*
 * Reads the text of one profile file into a PrinterProfile, or refuses the file with the first
 * fault found and its line. ParseProfile takes the text line by line, splits each at its first
 * equals sign and looks the key up in the table of Keys, whose reader checks the value and writes
 * the profile's field. Readers answer with a Fault, where an empty optional means the value was
 * taken; list keys go through ReadList and then NoRepeats. The profile is handed over only after
 * the last check, so a half-filled one never reaches the caller.
 */
#include "profiles/profile_format.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pelcor {

namespace {

// A value the key cannot take: the reason, for the message.
using Fault = std::optional<std::string>;

// This word and the next are matched whole and in lower case. "Unknown" goes on as an ordinary
// value, which free text and the name key accept and the other keys refuse.
constexpr std::string_view kUnknown = "unknown";
constexpr std::string_view kNone = "none";
constexpr std::size_t kLongestName = 64;
constexpr std::size_t kLongestText = 200;  // description and identity texts

// Strips spaces and tabs only; a carriage return stays, which is why ParseProfile takes it off
// first. The result is a view into the caller's text, not a copy.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Gives at least one item, and keeps empty ones for ReadList to refuse: "a,,b" gives three items,
// the middle one empty, and "a," ends with an empty one.
std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> items;
  while (true) {
    const std::size_t comma = text.find(',');
    items.push_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Decimal digits only, lowest..highest.
std::optional<int> Whole(std::string_view text, int lowest, int highest) {
  // Nine digits at most, so the largest value, 999999999, fits an int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is compared because from_chars stops at the first character it cannot use without
  // calling that an error: "12mm" would otherwise pass as 12.
  if (error != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// A list of items: `none` is a known empty list, `unknown` leaves it
// unknown, anything else is read item by item; an empty item (two commas)
// is a fault.
template <typename Item, typename ReadItem>
Fault ReadList(std::string_view value, std::optional<std::vector<Item>>& out, ReadItem&& read) {
  // Leaves out as it is. ParseProfile refuses a repeated key, so out is still the nullopt a new
  // profile starts with.
  if (value == kUnknown) return std::nullopt;
  // Gathered here first, so that a fault in a later item leaves out untouched.
  std::vector<Item> items;
  if (value != kNone) {
    for (const std::string_view text : SplitList(value)) {
      if (text.empty()) return "an empty item in the list";
      Item item{};
      if (Fault fault = read(text, item)) return fault;
      items.push_back(std::move(item));
    }
  }
  out = std::move(items);
  return std::nullopt;
}

Fault ReadCapability(std::string_view value, Capability& out) {
  if (value == "yes") out = Capability::kYes;
  else if (value == "no") out = Capability::kNo;
  else if (value == kUnknown) out = Capability::kUnknown;
  else return "expected yes, no or unknown, not " + Quoted(value);
  return std::nullopt;
}

// 0 is how the profile stores an unknown count, so a written 0 is refused and the range starts at
// 1.
Fault ReadCount(std::string_view value, int& out, int highest) {
  if (value == kUnknown) {
    out = 0;
    return std::nullopt;
  }
  const auto number = Whole(value, 1, highest);
  if (!number) return "expected a whole number from 1 to " + std::to_string(highest) + " or unknown, not " + Quoted(value);
  out = *number;
  return std::nullopt;
}

// Free text for people or as a printer answers it: no control characters,
// a bounded length.
Fault ReadText(std::string_view value, std::string& out, bool unknownIsEmpty) {
  // Only the identity keys ask for this: their empty text matches no printer in
  // ProfileForIdentity. A description of "unknown" is kept as that word.
  if (unknownIsEmpty && value == kUnknown) {
    out.clear();
    return std::nullopt;
  }
  if (value.size() > kLongestText) return "longer than " + std::to_string(kLongestText) + " characters";
  // The cast matters where char is signed: the bytes of UTF-8 letters, 0x80 and up, would be
  // negative there and count as control characters.
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return std::string("a control character in the text");
  }
  out = std::string(value);
  return std::nullopt;
}

// "A:12x24:48": the font's letter (A is ESC M 0), its cell in dots and the
// characters a line holds.
Fault ReadFont(std::string_view text, ProfileFont& font) {
  const std::size_t first = text.find(':');
  // With no first colon this stays npos as well, so the one test below covers both missing colons.
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return "a font is LETTER:WIDTHxHEIGHT:CHARACTERS, not " + Quoted(text);
  const std::string_view letter = text.substr(0, first);
  // In "A:12x24:48" the colons are at 1 and 7, so the cell is the 5 characters from 2, "12x24". A
  // third colon would end up in the last part, where Whole refuses it.
  const std::string_view cell = text.substr(first + 1, second - first - 1);
  const std::string_view columns = text.substr(second + 1);
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'E') return "a font letter is A to E, not " + Quoted(letter);
  const std::size_t by = cell.find('x');
  const auto width = Whole(cell.substr(0, by), 1, 255);
  // Without an x, by + 1 would wrap to 0 and read the whole cell again, making "24" a cell of
  // 24x24; the test turns that into a fault.
  const auto height = by == std::string_view::npos ? std::nullopt : Whole(cell.substr(by + 1), 1, 255);
  if (!width || !height) return "a font cell is WIDTHxHEIGHT in dots, not " + Quoted(cell);
  const auto characters = Whole(columns, 1, 1000);
  if (!characters) return "characters a line is a whole number, not " + Quoted(columns);
  // The letter becomes the number ESC M takes: A is 0, E is 4.
  font = {letter[0] - 'A', *width, *height, *characters};
  return std::nullopt;
}

// Checks the spelling only, not whether such a table exists. As capitals are refused, NoRepeats
// can compare names exactly and still catch a table given twice.
bool IsCodePageName(std::string_view name) {
  return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
         });
}

// "cp437:0": the table's name as the project spells it and its ESC t number.
Fault ReadCodePage(std::string_view text, ProfileCodePage& page) {
  // Searched from the end, so the number is what follows the last colon; a colon left in the name
  // is then refused by the name check.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return "a code page is NAME:NUMBER, not " + Quoted(text);
  const std::string_view name = text.substr(0, colon);
  if (!IsCodePageName(name)) return "a code page name is lower-case letters, digits and '-', not " + Quoted(name);
  // 0 is a real table number here, so unlike in ReadCount the range starts at 0.
  const auto number = Whole(text.substr(colon + 1), 0, 255);
  if (!number) return "an ESC t number is 0 to 255, not " + Quoted(text.substr(colon + 1));
  page = {std::string(name), *number};
  return std::nullopt;
}

// The names the bar-code functions take for GS k's systems.
constexpr std::string_view kBarcodeSystems[] = {"UPCA",  "UPCE",    "EAN13",  "EAN8",   "CODE39",
                                                "ITF",   "CODABAR", "CODE93", "CODE128"};

// The match is exact, capitals included. The message spells the list out by hand, so a system
// added to kBarcodeSystems must be added there too.
Fault ReadBarcodeSystem(std::string_view text, std::string& system) {
  if (std::find(std::begin(kBarcodeSystems), std::end(kBarcodeSystems), text) == std::end(kBarcodeSystems)) {
    return "unknown bar code system " + Quoted(text) +
           " (UPCA, UPCE, EAN13, EAN8, CODE39, ITF, CODABAR, CODE93, CODE128)";
  }
  system = std::string(text);
  return std::nullopt;
}

Fault ReadDrawerPin(std::string_view text, int& pin) {
  if (text != "2" && text != "5") return "a drawer pin is 2 or 5, not " + Quoted(text);
  // The test above leaves a single digit, so '5' - '0' gives 5.
  pin = text[0] - '0';
  return std::nullopt;
}

Fault ReadTwoByte(std::string_view value, TwoByteMode& out) {
  // "none" says the printer is known to have no two-byte characters, which is not the same as
  // "unknown". The message below repeats these names and must change with them.
  constexpr std::pair<std::string_view, TwoByteMode> kModes[] = {
      {"unknown", TwoByteMode::kUnknown}, {"none", TwoByteMode::kNone},         {"gb18030", TwoByteMode::kGb18030},
      {"gbk", TwoByteMode::kGbk},         {"big5", TwoByteMode::kBig5},         {"shift-jis", TwoByteMode::kShiftJis},
      {"ksc5601", TwoByteMode::kKsc5601}};
  for (const auto& [name, mode] : kModes) {
    if (name == value) {
      out = mode;
      return std::nullopt;
    }
  }
  return "expected none, gb18030, gbk, big5, shift-jis, ksc5601 or unknown, not " + Quoted(value);
}

Fault ReadRaster(std::string_view value, RasterCommand& out) {
  if (value == "gsv0") out = RasterCommand::kGsV0;
  else if (value == "graphics") out = RasterCommand::kGraphics;
  else if (value == kUnknown) out = RasterCommand::kUnknown;
  else return "expected gsv0, graphics or unknown, not " + Quoted(value);
  return std::nullopt;
}

// A list that names one thing twice says two different things of it.
template <typename Item, typename KeyOf>
Fault NoRepeats(const std::optional<std::vector<Item>>& items, KeyOf&& keyOf, std::string_view what) {
  // An unknown list has nothing to repeat, and a known empty one passes the loop below.
  if (!items) return std::nullopt;
  std::set<std::string> seen;
  for (const Item& item : *items) {
    // insert reports false when the key is already in the set, so the fault names the first item
    // that comes a second time.
    if (!seen.insert(keyOf(item)).second) return std::string(what) + " " + Quoted(keyOf(item)) + " is given twice";
  }
  return std::nullopt;
}

Fault ReadFonts(std::string_view value, std::vector<ProfileFont>& out) {
  // The profile holds fonts in a plain vector whose emptiness means unknown, so a known empty list
  // could not be told apart from it.
  if (value == kNone) return std::string("a printer has at least one font: write unknown");
  std::optional<std::vector<ProfileFont>> fonts;
  if (Fault fault = ReadList(value, fonts, ReadFont)) return fault;
  // Fonts are compared by letter alone, rebuilt from the number (1 is B): "A:12x24:48, A:9x17:64"
  // is refused although the cells differ.
  if (Fault fault = NoRepeats(fonts, [](const ProfileFont& f) { return std::string(1, char('A' + f.number)); }, "font"))
    return fault;
  // `unknown` left the optional empty, and becomes the empty vector here.
  out = fonts.value_or(std::vector<ProfileFont>{});
  return std::nullopt;
}

// Names and numbers must each be unique: "cp437:0, cp858:0" is refused because one ESC t number
// cannot select two tables. The list is already in the profile when a repeat is found, which does
// no harm because ParseProfile drops the profile on any fault.
Fault ReadCodePages(std::string_view value, std::optional<std::vector<ProfileCodePage>>& out) {
  if (Fault fault = ReadList(value, out, ReadCodePage)) return fault;
  if (Fault fault = NoRepeats(out, [](const ProfileCodePage& p) { return p.name; }, "code page")) return fault;
  return NoRepeats(out, [](const ProfileCodePage& p) { return std::to_string(p.escT); }, "ESC t number");
}

using KeyReader = std::function<Fault(std::string_view value, PrinterProfile& profile)>;

// Every key a profile file may hold, in the order the README lists them.
const std::vector<std::pair<std::string_view, KeyReader>>& Keys() {
  // Built once, at the first call, and const from then on, so the pointers ReaderFor gives into it
  // stay good. A new key needs an entry here and a field in PrinterProfile to write to.
  static const std::vector<std::pair<std::string_view, KeyReader>> keys = {
      {"name",
       [](std::string_view v, PrinterProfile& p) -> Fault {
         if (!IsValidProfileName(v)) return "a name is letters, digits, '-', '_' and '.', not " + Quoted(v);
         p.name = std::string(v);
         return std::nullopt;
       }},
      {"description", [](std::string_view v, PrinterProfile& p) { return ReadText(v, p.description, false); }},
      {"identity_maker", [](std::string_view v, PrinterProfile& p) { return ReadText(v, p.identityMaker, true); }},
      {"identity_model", [](std::string_view v, PrinterProfile& p) { return ReadText(v, p.identityModel, true); }},
      {"dots_per_inch", [](std::string_view v, PrinterProfile& p) { return ReadCount(v, p.dotsPerInch, 2400); }},
      {"paper_width_mm", [](std::string_view v, PrinterProfile& p) { return ReadCount(v, p.paperWidthMm, 1000); }},
      {"printable_dots", [](std::string_view v, PrinterProfile& p) { return ReadCount(v, p.printableDots, 65535); }},
      {"fonts", [](std::string_view v, PrinterProfile& p) { return ReadFonts(v, p.fonts); }},
      {"code_pages", [](std::string_view v, PrinterProfile& p) { return ReadCodePages(v, p.codePages); }},
      {"two_byte", [](std::string_view v, PrinterProfile& p) { return ReadTwoByte(v, p.twoByte); }},
      {"barcode_systems",
       [](std::string_view v, PrinterProfile& p) -> Fault {
         if (Fault fault = ReadList(v, p.barcodeSystems, ReadBarcodeSystem)) return fault;
         return NoRepeats(p.barcodeSystems, [](const std::string& s) { return s; }, "bar code system");
       }},
      {"native_qr", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.nativeQr); }},
      {"qr_largest_version", [](std::string_view v, PrinterProfile& p) { return ReadCount(v, p.qrLargestVersion, 40); }},
      {"native_pdf417", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.nativePdf417); }},
      {"raster", [](std::string_view v, PrinterProfile& p) { return ReadRaster(v, p.raster); }},
      {"largest_band_rows", [](std::string_view v, PrinterProfile& p) { return ReadCount(v, p.largestBandRows, 65535); }},
      {"full_cut", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.fullCut); }},
      {"partial_cut", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.partialCut); }},
      {"drawer_pins",
       [](std::string_view v, PrinterProfile& p) -> Fault {
         // "2, 5" is stored as both pins in that order, `none` as a known empty list, and "2, 2"
         // is refused by the next line.
         if (Fault fault = ReadList(v, p.drawerPins, ReadDrawerPin)) return fault;
         return NoRepeats(p.drawerPins, [](int pin) { return std::to_string(pin); }, "drawer pin");
       }},
      {"automatic_status", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.automaticStatus); }},
      {"identity_replies", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.identityReplies); }},
      {"paper_status_reply", [](std::string_view v, PrinterProfile& p) { return ReadCapability(v, p.paperStatusReply); }},
      {"print_speed_mm_s", [](std::string_view v, PrinterProfile& p) { return ReadCount(v, p.printSpeedMmS, 1000); }},
  };
  return keys;
}

// Keys are matched exactly, capitals included; null means that the table has no such key.
const KeyReader* ReaderFor(std::string_view key) {
  for (const auto& [name, reader] : Keys()) {
    if (name == key) return &reader;
  }
  return nullptr;
}

// The file's name without its folders and without ".profile"; empty when
// the file is not named NAME.profile.
std::string_view NameFromFile(std::string_view fileName) {
  // "models/generic-80mm.profile" is cut to "generic-80mm.profile" here and to "generic-80mm"
  // below.
  const std::size_t slash = fileName.rfind('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  constexpr std::string_view kSuffix = ".profile";
  // The length is tested first, since the subtraction would wrap on a shorter name. A file called
  // just ".profile" has no stem and gives an empty result.
  if (fileName.size() <= kSuffix.size() || fileName.substr(fileName.size() - kSuffix.size()) != kSuffix) return {};
  return fileName.substr(0, fileName.size() - kSuffix.size());
}

}  // namespace

std::string ProfileError::Message() const {
  return fileName + ":" + std::to_string(line) + ": " + reason;
}

// Used for the name key here and for the names FindProfile is asked for. With no slash allowed and
// no dot in front, neither a path nor ".." passes, while "a.b" does.
bool IsValidProfileName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// The file name serves the messages and the check of the name at the end; nothing is opened here.
// The profile copies the texts it keeps, so the caller's text need only last for the call.
ParsedProfile ParseProfile(std::string_view text, std::string_view fileName) {
  ParsedProfile result;
  // Each refusal goes through here, which leaves the profile null whenever an error is set.
  const auto refuse = [&](int line, std::string reason) {
    result.profile = nullptr;
    result.error = {std::string(fileName), line, std::move(reason)};
    return result;
  };
  if (text.size() > kLongestProfileText) {
    return refuse(0, "longer than " + std::to_string(kLongestProfileText) + " bytes");
  }
  // The whole text is searched, so a NUL inside a comment line is refused as well.
  if (text.find('\0') != std::string_view::npos) return refuse(0, "a NUL byte in the text");

  auto profile = std::make_shared<PrinterProfile>();
  // The views point into the caller's text, which stays in place while the loop only moves its own
  // view forward.
  std::set<std::string_view> seen;
  int lineNumber = 0;
  int nameLine = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline needs its own case: npos + 1 is 0, which would remove nothing
    // and keep the loop going for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Files with CR LF line ends leave a carriage return here, which Trim would not remove.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    // Skipped lines have been counted already, so messages give the line an editor shows. A #
    // starts a comment only at the front of a line; after a value it is part of the value.
    if (line.empty() || line.front() == '#') continue;

    // Split at the first equals sign, so a value may hold more of them: "identity_model = A=B"
    // gives "A=B".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return refuse(lineNumber, "expected key = value");
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    const KeyReader* reader = ReaderFor(key);
    if (reader == nullptr) return refuse(lineNumber, "unknown key " + Quoted(key));
    // Refused even when both values agree. This way each reader runs at most once, on a field that
    // still has its default.
    if (!seen.insert(key).second) return refuse(lineNumber, "key " + Quoted(key) + " is given twice");
    if (key == "name") nameLine = lineNumber;
    // Caught before the reader runs, because ReadText would accept an empty value.
    if (value.empty()) return refuse(lineNumber, "no value for " + Quoted(key) + " (write unknown when not known)");
    // The key goes in front of the reader's reason, as in "native_qr: expected yes, no or unknown,
    // not 'maybe'".
    if (Fault fault = (*reader)(value, *profile)) return refuse(lineNumber, std::string(key) + ": " + *fault);
  }

  // The name is the one key a file must have. Its reader refuses bad names, so an empty one here
  // means that the line is missing.
  if (profile->name.empty()) return refuse(0, "no name = line");
  const std::string_view fileStem = NameFromFile(fileName);
  // The catalog files each profile under its file's name while callers read profile->name; this
  // check keeps the two the same. A file not called NAME.profile has no stem and is not compared.
  if (!fileStem.empty() && fileStem != profile->name) {
    return refuse(nameLine, "the name " + Quoted(profile->name) + " is not the file's name " + Quoted(fileStem));
  }
  result.profile = std::move(profile);
  return result;
}

}  // namespace pelcor
