#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codes/code_symbols.h"

namespace pelcor::codes {

// Bar code data checked against what its system can carry, in the two
// shapes the two forms need: the bytes GS k takes, and the text libzint
// draws the same symbol from.
struct CheckedBarcode {
  std::vector<std::uint8_t> commandData;  // GS k's data bytes
  std::string drawnText;                  // what libzint encodes
  std::string problem;                    // empty: the data is good
};

CheckedBarcode CheckBarcodeData(BarcodeSystem system, const std::string& data);

// The check digit of a GS1 number (UPC, EAN) from its other digits.
int Gs1CheckDigit(const std::string& digits);

// CODE128 data as GS k takes it: code sets chosen for the text, with set C
// for runs of digits. Every character must be ASCII (0..127).
std::vector<std::uint8_t> Code128CommandData(const std::string& text);

// The name profiles and users give the system ("CODE128", "EAN13", "UPCA").
const char* BarcodeSystemName(BarcodeSystem system);

}  // namespace pelcor::codes
