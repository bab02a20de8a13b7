#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codes/code_symbols.h"

namespace pelcor::receipt {

// The `option` property: which symbol a `code` property prints and how.
// Kept from line to line; a new `option` replaces it whole, items it leaves
// out taking their defaults (those of "code128 2 72 nohri 3 l").
struct CodeOptions {
  enum class Symbol { kUpc, kEan, kCode39, kItf, kCodabar, kCode93, kCode128, kQrCode };
  Symbol symbol = Symbol::kCode128;
  int moduleWidth = 2;  // bar codes: dots per narrow bar, 2..4
  int height = 72;      // bar codes: dots, 24..240
  bool humanReadable = false;
  int cellSize = 3;     // QR: dots per module, 3..8
  QrErrorCorrection errorCorrection = QrErrorCorrection::kL;
};

// Reads an option value: items separated by commas or spaces, in any case.
// A number goes where its range fits, the symbol's own numbers first (a
// bar code's module width 2..4 and height 24..240, a QR code's cell size
// 3..8), so that "code128 2 72 nohri 3 l" means width 2 and cell size 3.
// Items that fit nowhere are named in `problems` and left out.
CodeOptions ReadCodeOptions(std::string_view value, std::vector<std::string>& problems);

// The request that prints `data` as `options` say, for a bar code; false
// (and the request untouched) for a QR code. UPC and EAN choose their short
// form (UPC-E, EAN-8) for data of at most 8 digits.
bool BarcodeRequestOf(const CodeOptions& options, const std::string& data, BarcodeRequest& request);
QrRequest QrRequestOf(const CodeOptions& options, const std::string& data);

}  // namespace pelcor::receipt
