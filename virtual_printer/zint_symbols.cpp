/*
 * Encodes bar codes, QR codes and PDF417 through libzint and draws the result as dots. The
 * encoders prepare the printer's data and options, then share Encode, which copies libzint's
 * modules into an EncodedSymbol that no longer depends on the library. Failures travel as text in
 * its `error` field, not as exceptions. DrawSymbol is a separate step that scales the modules, so
 * one encoded symbol can be drawn at several sizes.
 */
#include "zint_symbols.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace vprinter {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Both EAN kinds share one libzint symbology, which goes by the number of digits; EncodeBarcode
// therefore checks the length itself.
int ZintSymbology(BarcodeSystem system) {
  switch (system) {
    case BarcodeSystem::kUpcA: return BARCODE_UPCA;
    case BarcodeSystem::kUpcE: return BARCODE_UPCE;
    case BarcodeSystem::kEan13: return BARCODE_EANX;
    case BarcodeSystem::kEan8: return BARCODE_EANX;
    case BarcodeSystem::kCode39: return BARCODE_CODE39;
    case BarcodeSystem::kItf: return BARCODE_C25INTER;
    case BarcodeSystem::kCodabar: return BARCODE_CODABAR;
    case BarcodeSystem::kCode93: return BARCODE_CODE93;
    case BarcodeSystem::kCode128: return BARCODE_CODE128;
  }
  return BARCODE_CODE128;
}

// libzint packs modules from the lowest bit up: column 10 is bit 2 of byte 1. This is the reverse
// of the dot rows printed on the page.
bool ModuleIsSet(const zint_symbol& symbol, int row, int column) {
  return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

EncodedSymbol Encode(zint_symbol* symbol, const std::string& data) {
  EncodedSymbol out;
  if (data.empty()) {
    out.error = "no data";
    return out;
  }
  const int status = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
  // Codes below ZINT_ERROR are warnings: a symbol was made and is used.
  if (status >= ZINT_ERROR) {
    out.error = symbol->errtxt;
    return out;
  }
  out.columns = symbol->width;
  for (int row = 0; row < symbol->rows; ++row) {
    std::vector<bool> modules(static_cast<std::size_t>(symbol->width));
    for (int col = 0; col < symbol->width; ++col) modules[col] = ModuleIsSet(*symbol, row, col);
    out.rows.push_back(std::move(modules));
  }
  out.humanReadable = reinterpret_cast<const char*>(symbol->text);
  return out;
}

// Returns null when libzint cannot allocate, which the callers check. DATA_MODE takes the bytes as
// they are, without reading them as UTF-8.
SymbolPtr NewSymbol(int symbology) {
  SymbolPtr symbol(ZBarcode_Create());
  if (symbol) {
    symbol->symbology = symbology;
    symbol->input_mode = DATA_MODE;
  }
  return symbol;
}

}  // namespace

// Follows the code set switches to get the characters that the data stands for. Starting in set B,
// the bytes {B A B {C 12 34 give "AB1234".
std::string Code128Text(const std::vector<std::uint8_t>& data) {
  std::string text;
  char set = 'B';
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t byte = data[i];
    // A brace at the very end has no partner and is treated as an ordinary byte.
    if (byte == '{' && i + 1 < data.size()) {
      const std::uint8_t next = data[++i];
      if (next == 'A' || next == 'B' || next == 'C')
        set = static_cast<char>(next);
      else if (next == '{')
        text += '{';
      // {1..{4 and {S are function and shift characters: nothing to read.
      continue;
    }
    if (set == 'C') {
      // In set C a byte is a pair of digits, 0 to 99, so 5 reads as "05"; larger values have no
      // digits to show.
      if (byte > 99) continue;
      text += static_cast<char>('0' + byte / 10);
      text += static_cast<char>('0' + byte % 10);
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

// Brings the data into the form libzint expects. Code 128 is passed as plain text, which leaves
// the choice of code sets to libzint.
EncodedSymbol EncodeBarcode(BarcodeSystem system, const std::vector<std::uint8_t>& data) {
  SymbolPtr symbol = NewSymbol(ZintSymbology(system));
  if (!symbol) return {0, {}, {}, "out of memory"};
  std::string text(data.begin(), data.end());
  if (system == BarcodeSystem::kCode128) text = Code128Text(data);
  // A check digit sent along is dropped without being compared: 13 digits become 12, and libzint
  // adds its own.
  if (system == BarcodeSystem::kEan13 && text.size() == 13) text.pop_back();  // check digit recomputed
  if (system == BarcodeSystem::kEan8 && text.size() == 8) text.pop_back();
  if (system == BarcodeSystem::kUpcA && text.size() == 12) text.pop_back();
  // Without this check, libzint could take another digit count for a different kind of EAN symbol.
  if (system == BarcodeSystem::kEan8 && text.size() != 7) return {0, {}, {}, "EAN-8 takes 7 or 8 digits"};
  if (system == BarcodeSystem::kEan13 && text.size() != 12) {
    return {0, {}, {}, "EAN-13 takes 12 or 13 digits"};
  }
  // Only the first character is looked at: "1234" becomes "A1234A", while data that starts with a
  // letter A to D passes unchanged.
  if (system == BarcodeSystem::kCodabar && !text.empty() &&
      std::string("ABCDabcd").find(text.front()) == std::string::npos) {
    // The printer takes the start and stop characters as sent; libzint wants them.
    text = "A" + text + "A";
  }
  return Encode(symbol.get(), text);
}

EncodedSymbol EncodeQr(const std::vector<std::uint8_t>& data, int errorLevel) {
  SymbolPtr symbol = NewSymbol(BARCODE_QRCODE);
  if (!symbol) return {0, {}, {}, "out of memory"};
  // libzint numbers the QR levels from 1 to 4, so 0 becomes 1, and anything above 3 becomes 4.
  symbol->option_1 = std::clamp(errorLevel, 0, 3) + 1;
  return Encode(symbol.get(), std::string(data.begin(), data.end()));
}

EncodedSymbol EncodePdf417(const std::vector<std::uint8_t>& data, const Pdf417Options& options) {
  SymbolPtr symbol = NewSymbol(options.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417);
  if (!symbol) return {0, {}, {}, "out of memory"};
  symbol->option_1 = options.securityLevel;
  symbol->option_2 = std::clamp(options.columns, 0, 30);
  // 0 leaves the number of rows to libzint and must skip the clamp, which would turn it into 3.
  symbol->option_3 = options.rows == 0 ? 0 : std::clamp(options.rows, 3, 90);
  return Encode(symbol.get(), std::string(data.begin(), data.end()));
}

// Row heights are matched by index, and the last one serves all further rows: heights 8 and 4 on
// three rows give 8 + 4 + 4 = 16 dots. A failed symbol, a module width below 1 or an empty list of
// heights gives an empty block.
DotBlock DrawSymbol(const EncodedSymbol& symbol, int moduleWidth, const std::vector<int>& rowHeights) {
  if (!symbol.Ok() || moduleWidth <= 0 || rowHeights.empty()) return {};
  // The height is added up first, because the block needs its full size before anything is drawn.
  int height = 0;
  for (std::size_t row = 0; row < symbol.rows.size(); ++row) {
    height += rowHeights[std::min(row, rowHeights.size() - 1)];
  }
  DotBlock block(symbol.columns * moduleWidth, height);
  int top = 0;
  for (std::size_t row = 0; row < symbol.rows.size(); ++row) {
    const int rowHeight = rowHeights[std::min(row, rowHeights.size() - 1)];
    for (int col = 0; col < symbol.columns; ++col) {
      // Each set module becomes a rectangle: with a module width of 3, column 5 fills dots 15 to
      // 17.
      if (symbol.rows[row][col]) block.FillRect(col * moduleWidth, top, moduleWidth, rowHeight);
    }
    top += rowHeight;
  }
  return block;
}

}  // namespace vprinter
