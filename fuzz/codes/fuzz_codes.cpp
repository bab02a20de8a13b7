// Bar code, QR and PDF417 requests from arbitrary bytes: the first bytes
// choose the symbol, the form and the options (also out of range), the rest
// is the data. Whatever comes in, the result is either bytes or a reason,
// never both and never neither.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codes/code_symbols.h"

namespace {

constexpr std::size_t kOptionBytes = 6;

pelcor::PrinterProfile FuzzProfile(std::uint8_t choice) {
  pelcor::PrinterProfile profile;
  profile.printableDots = (choice & 1) ? 576 : 0;
  if (choice & 2) {
    profile.barcodeSystems =
        std::vector<std::string>{"UPC-A", "UPC-E", "EAN13", "EAN8", "CODE39", "ITF", "CODABAR", "CODE93", "CODE128"};
  }
  profile.nativeQr = (choice & 4) ? pelcor::Capability::kYes : pelcor::Capability::kUnknown;
  profile.nativePdf417 = (choice & 8) ? pelcor::Capability::kYes : pelcor::Capability::kNo;
  profile.qrLargestVersion = (choice >> 4) * 3;
  return profile;
}

void Check(const pelcor::SymbolBytes& symbol) {
  if (symbol.problem.empty() == symbol.bytes.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes || size > 4096) return 0;
  const pelcor::PrinterProfile profile = FuzzProfile(data[1]);
  const pelcor::SymbolForm form = (data[0] & 0x80) ? pelcor::SymbolForm::kPicture : pelcor::SymbolForm::kAsProfileAllows;
  const std::string text(reinterpret_cast<const char*>(data + kOptionBytes), size - kOptionBytes);
  const int kind = (data[0] & 0x7F) % 11;
  if (kind < 9) {
    pelcor::BarcodeRequest request;
    request.system = static_cast<pelcor::BarcodeSystem>(kind);
    request.data = text;
    request.heightDots = data[2];
    request.moduleWidth = data[3] % 9;
    request.text = static_cast<pelcor::HumanReadable>(data[4] % 4);
    request.textFont = data[5] % 3;
    request.form = form;
    Check(pelcor::BarcodeBytes(request, profile));
  } else if (kind == 9) {
    pelcor::QrRequest request;
    request.data = text;
    request.moduleSize = data[2] % 18;
    request.errorCorrection = static_cast<pelcor::QrErrorCorrection>(data[3] % 4);
    request.form = form;
    Check(pelcor::QrBytes(request, profile));
  } else {
    pelcor::Pdf417Request request;
    request.data = text;
    request.columns = data[2] % 32;
    request.rows = data[3] % 92;
    request.moduleWidth = data[4] % 10;
    request.rowHeight = data[5] % 10;
    request.errorLevel = data[4] % 9;
    request.form = form;
    Check(pelcor::Pdf417Bytes(request, profile));
  }
  return 0;
}
