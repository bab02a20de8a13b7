#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page.h"

namespace vprinter {

// The bar code systems that GS k selects.
enum class BarcodeSystem { kUpcA, kUpcE, kEan13, kEan8, kCode39, kItf, kCodabar, kCode93, kCode128 };

// A symbol as libzint encodes it: rows of modules (true = bar) and, for one-
// dimensional codes, the human-readable text.
struct EncodedSymbol {
  int columns = 0;
  std::vector<std::vector<bool>> rows;
  std::string humanReadable;
  std::string error;  // set when the data could not be encoded
  bool Ok() const { return error.empty() && columns > 0 && !rows.empty(); }
};

// CODE128 data as a printer receives it: "{A", "{B", "{C" select the code
// set, "{1".."{4" are the function characters, "{{" is a brace; code set C
// bytes are values 0..99. Returns the plain characters to encode.
std::string Code128Text(const std::vector<std::uint8_t>& data);

EncodedSymbol EncodeBarcode(BarcodeSystem system, const std::vector<std::uint8_t>& data);

// errorLevel 0..3 = L, M, Q, H.
EncodedSymbol EncodeQr(const std::vector<std::uint8_t>& data, int errorLevel);

struct Pdf417Options {
  int columns = 0;         // 0 = chosen from the data
  int rows = 0;            // 0 = chosen from the data
  int securityLevel = -1;  // 0..8, -1 = chosen from the data
  bool truncated = false;
};
EncodedSymbol EncodePdf417(const std::vector<std::uint8_t>& data, const Pdf417Options& options);

// Draws a symbol: every module moduleWidth dots wide; each row rowHeights[i]
// dots high (one entry for every row, or a single entry used for all).
DotBlock DrawSymbol(const EncodedSymbol& symbol, int moduleWidth, const std::vector<int>& rowHeights);

}  // namespace vprinter
