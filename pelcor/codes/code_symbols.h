#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pelcor.h"
#include "profiles/printer_profile.h"

namespace pelcor {

// A bar code, QR code or PDF417 symbol turned into printer bytes: the
// printer's own commands where the profile says it has them and the caller
// did not ask for a picture, else a picture drawn with libzint.
enum class SymbolForm { kAsProfileAllows, kPicture };

enum class BarcodeSystem { kUpcA, kUpcE, kEan13, kEan8, kCode39, kItf, kCodabar, kCode93, kCode128 };
enum class HumanReadable { kNone, kAbove, kBelow, kBoth };

struct BarcodeRequest {
  BarcodeSystem system = BarcodeSystem::kCode128;
  std::string data;
  int heightDots = ZQ_BARCODE_DEFAULT_HEIGHT;     // 1..255
  int moduleWidth = ZQ_BARCODE_DEFAULT_MODULE_WIDTH;  // dots per narrow bar, 2..6
  HumanReadable text = HumanReadable::kBelow;
  int textFont = 0;        // 0 font A, 1 font B
  SymbolForm form = SymbolForm::kAsProfileAllows;
};

enum class QrErrorCorrection { kL, kM, kQ, kH };

struct QrRequest {
  std::string data;
  int moduleSize = ZQ_QR_DEFAULT_MODULE_SIZE;      // dots, 1..16
  QrErrorCorrection errorCorrection = QrErrorCorrection::kM;
  SymbolForm form = SymbolForm::kAsProfileAllows;
};

struct Pdf417Request {
  std::string data;
  int columns = 0;         // data columns, 0 automatic, else 1..30
  int rows = 0;            // 0 automatic, else 3..90
  int moduleWidth = ZQ_PDF417_DEFAULT_MODULE_WIDTH;  // dots, 2..8
  int rowHeight = ZQ_PDF417_DEFAULT_ROW_HEIGHT;       // times the module width, 2..8
  int errorLevel = ZQ_PDF417_DEFAULT_ERROR_LEVEL;      // 0..8
  SymbolForm form = SymbolForm::kAsProfileAllows;
};

// The bytes that print the symbol at the current line, or an empty result
// and a reason when the data cannot be carried (letters in EAN-13, a wrong
// check digit, more data than the largest symbol holds) or an option is
// out of range; nothing may then be sent.
struct SymbolBytes {
  std::vector<std::uint8_t> bytes;
  std::string problem;  // empty: bytes are good
};

SymbolBytes BarcodeBytes(const BarcodeRequest& request, const PrinterProfile& profile);
SymbolBytes QrBytes(const QrRequest& request, const PrinterProfile& profile);
SymbolBytes Pdf417Bytes(const Pdf417Request& request, const PrinterProfile& profile);

// The system by the name users write ("CODE128", "ean13", "upc-a"); false
// when unknown.
bool BarcodeSystemByName(std::string_view name, BarcodeSystem& system);

}  // namespace pelcor
