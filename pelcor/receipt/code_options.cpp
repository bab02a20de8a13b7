/*
 * Turns the text of an option value into a CodeOptions, and that into the request for a bar code
 * or a QR code. The value is cut into lower-case items, which are read twice: once to settle the
 * symbol, then for the rest, since the symbol decides which field a number fills. Items that
 * cannot be used become sentences in the caller's list, and reading goes on. The two request
 * builders then copy the fields their kind of symbol needs.
 */
#include "receipt/code_options.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace pelcor::receipt {
namespace {

// Runs of separators give no empty items, so "2,  72" is two items and a blank value none.
std::vector<std::string> Items(std::string_view value) {
  std::vector<std::string> items;
  std::string item;
  for (char c : value) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n') {
      if (!item.empty()) items.push_back(std::move(item));
      // A moved-from string has no promised content; clearing it gives the next item an empty
      // start.
      item.clear();
    } else {
      // The cast to unsigned char matters: tolower is undefined for the negative values that bytes
      // above 0x7F may have as char.
      item += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

// The item as a number of at most four digits; -1 otherwise.
int SmallNumber(const std::string& item) {
  // Four digits keep n at 9999 or less, so the sum cannot overflow. A longer number is reported as
  // an unknown option.
  if (item.empty() || item.size() > 4) return -1;
  int n = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

const std::map<std::string, CodeOptions::Symbol, std::less<>>& SymbolNames() {
  using S = CodeOptions::Symbol;
  static const std::map<std::string, S, std::less<>> names = {
      {"upc", S::kUpc},         {"ean", S::kEan},         {"jan", S::kEan},
      {"code39", S::kCode39},   {"itf", S::kItf},         {"codabar", S::kCodabar},
      {"nw7", S::kCodabar},     {"code93", S::kCode93},   {"code128", S::kCode128},
      {"qrcode", S::kQrCode},
  };
  return names;
}

// Where a number lands: the first free field whose range holds it, in the
// order that suits the symbol.
class NumberFields {
 public:
  NumberFields(CodeOptions& options, bool qr) : options_(options), qr_(qr) {}

  // With a bar code, "3 3" sets the module width and then the cell size; with a QR code, the cell
  // size and then the module width.
  bool Place(int n) {
    if (qr_) return PlaceCell(n) || PlaceWidth(n) || PlaceHeight(n);
    return PlaceWidth(n) || PlaceHeight(n) || PlaceCell(n);
  }

 private:
  bool PlaceWidth(int n) { return Take(n, 2, 4, widthSet_, options_.moduleWidth); }
  bool PlaceHeight(int n) { return Take(n, 24, 240, heightSet_, options_.height); }
  bool PlaceCell(int n) { return Take(n, 3, 8, cellSet_, options_.cellSize); }
  static bool Take(int n, int low, int high, bool& set, int& field) {
    // A field takes one number. A later one that would fit is passed on to the next field, which
    // is how the overlap of 2..4 and 3..8 is settled.
    if (set || n < low || n > high) return false;
    field = n;
    set = true;
    return true;
  }

  CodeOptions& options_;
  bool qr_;
  bool widthSet_ = false, heightSet_ = false, cellSet_ = false;
};

}  // namespace

CodeOptions ReadCodeOptions(std::string_view value, std::vector<std::string>& problems) {
  CodeOptions options;
  const std::vector<std::string> items = Items(value);
  // The symbol first, wherever it stands: it decides where numbers go.
  for (const std::string& item : items) {
    const auto named = SymbolNames().find(item);
    // When several symbols are named, the last one wins.
    if (named != SymbolNames().end()) options.symbol = named->second;
  }
  NumberFields numbers(options, options.symbol == CodeOptions::Symbol::kQrCode);
  for (const std::string& item : items) {
    if (SymbolNames().count(item)) continue;
    if (item == "hri") {
      options.humanReadable = true;
    } else if (item == "nohri") {
      options.humanReadable = false;
    } else if (item == "l" || item == "m" || item == "q" || item == "h") {
      options.errorCorrection = item == "l"   ? QrErrorCorrection::kL
                                : item == "m" ? QrErrorCorrection::kM
                                : item == "q" ? QrErrorCorrection::kQ
                                              : QrErrorCorrection::kH;
    } else if (const int n = SmallNumber(item); n >= 0) {
      // Place also fails when the fitting field is taken: in "72 80" the 80 is reported and the
      // height stays 72.
      if (!numbers.Place(n)) problems.push_back("code option " + item + " is out of range; left out");
    } else {
      problems.push_back("unknown code option '" + item + "'; left out");
    }
  }
  return options;
}

bool BarcodeRequestOf(const CodeOptions& options, const std::string& data, BarcodeRequest& request) {
  using S = CodeOptions::Symbol;
  // The size counts bytes and is not checked for digits: 8 gives EAN-8, 9 already EAN-13.
  const bool shortForm = data.size() <= 8;
  switch (options.symbol) {
    case S::kUpc: request.system = shortForm ? BarcodeSystem::kUpcE : BarcodeSystem::kUpcA; break;
    case S::kEan: request.system = shortForm ? BarcodeSystem::kEan8 : BarcodeSystem::kEan13; break;
    case S::kCode39: request.system = BarcodeSystem::kCode39; break;
    case S::kItf: request.system = BarcodeSystem::kItf; break;
    case S::kCodabar: request.system = BarcodeSystem::kCodabar; break;
    case S::kCode93: request.system = BarcodeSystem::kCode93; break;
    case S::kCode128: request.system = BarcodeSystem::kCode128; break;
    // Leaves before the assignments below, which keeps the request as the caller passed it.
    case S::kQrCode: return false;
  }
  request.data = data;
  request.heightDots = options.height;
  request.moduleWidth = options.moduleWidth;
  request.text = options.humanReadable ? HumanReadable::kBelow : HumanReadable::kNone;
  return true;
}

QrRequest QrRequestOf(const CodeOptions& options, const std::string& data) {
  QrRequest request;
  request.data = data;
  request.moduleSize = options.cellSize;
  request.errorCorrection = options.errorCorrection;
  return request;
}

}  // namespace pelcor::receipt
