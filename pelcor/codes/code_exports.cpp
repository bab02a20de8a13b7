// The bar code, QR code and PDF417 exports: options checked, the symbol
// built for the link's profile, then sent whole while the link is held.
// Nothing goes out for data or options that cannot be printed.
#include <cstdint>

#include "codes/code_symbols.h"
#include "commands/command_frame.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"

namespace pelcor::codes {

namespace {

bool ReadForm(std::int32_t value, SymbolForm& form) {
  if (value == ZQ_SYMBOL_AS_PROFILE_ALLOWS) form = SymbolForm::kAsProfileAllows;
  else if (value == ZQ_SYMBOL_PICTURE) form = SymbolForm::kPicture;
  else return false;
  return true;
}

// The request from the caller's options; false for a value no field takes.
bool ReadOptions(const ZqBarcodeOptions* options, BarcodeRequest& request) {
  if (options == nullptr) return true;
  if (options->textPosition < ZQ_BARCODE_TEXT_NONE || options->textPosition > ZQ_BARCODE_TEXT_BOTH) return false;
  request.heightDots = options->height;
  request.moduleWidth = options->moduleWidth;
  request.text = static_cast<HumanReadable>(options->textPosition);
  request.textFont = options->textFont;
  return ReadForm(options->form, request.form);
}

bool ReadOptions(const ZqQrOptions* options, QrRequest& request) {
  if (options == nullptr) return true;
  if (options->errorCorrection < ZQ_QR_LEVEL_L || options->errorCorrection > ZQ_QR_LEVEL_H) return false;
  request.moduleSize = options->moduleSize;
  request.errorCorrection = static_cast<QrErrorCorrection>(options->errorCorrection);
  return ReadForm(options->form, request.form);
}

bool ReadOptions(const ZqPdf417Options* options, Pdf417Request& request) {
  if (options == nullptr) return true;
  request.columns = options->columns;
  request.rows = options->rows;
  request.moduleWidth = options->moduleWidth;
  request.rowHeight = options->rowHeight;
  request.errorLevel = options->errorLevel;
  return ReadForm(options->form, request.form);
}

// Builds the symbol for the link's printer and sends it: -4 without a link,
// -3 when the symbol cannot be made.
template <typename Build>
std::int32_t SendSymbol(ZqLink* handle, Build&& build) {
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  const auto hold = commands::HoldLink(*target.link);
  if (!commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
  const ProfileHandle profile = ProfileOrDefault(target.link->Profile());
  const SymbolBytes symbol = build(*profile);
  if (!symbol.problem.empty() || symbol.bytes.empty()) return ZQ_STATUS_INVALID_ARGUMENT;
  return commands::Send(*target.link, symbol.bytes.data(), static_cast<int>(symbol.bytes.size()));
}

template <typename Body>
std::int32_t Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return ZQ_STATUS_NOT_DONE;  // memory ran out: nothing more can be done
  }
}

std::int32_t PrintBarcode(ZqLink* link, const char* system, const char* data, const ZqBarcodeOptions* options) {
  BarcodeRequest request;
  if (system == nullptr || data == nullptr || !BarcodeSystemByName(system, request.system)) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  if (!ReadOptions(options, request)) return ZQ_STATUS_INVALID_ARGUMENT;
  request.data = data;
  return SendSymbol(link, [&](const PrinterProfile& profile) { return BarcodeBytes(request, profile); });
}

std::int32_t PrintQr(ZqLink* link, const char* data, const ZqQrOptions* options) {
  QrRequest request;
  if (data == nullptr || !ReadOptions(options, request)) return ZQ_STATUS_INVALID_ARGUMENT;
  request.data = data;
  return SendSymbol(link, [&](const PrinterProfile& profile) { return QrBytes(request, profile); });
}

std::int32_t PrintPdf417(ZqLink* link, const char* data, const ZqPdf417Options* options) {
  Pdf417Request request;
  if (data == nullptr || !ReadOptions(options, request)) return ZQ_STATUS_INVALID_ARGUMENT;
  request.data = data;
  return SendSymbol(link, [&](const PrinterProfile& profile) { return Pdf417Bytes(request, profile); });
}

}  // namespace

}  // namespace pelcor::codes

extern "C" {

int32_t ZqPrintBarcode(ZqLink* link, const char* system, const char* data, const ZqBarcodeOptions* options) {
  return pelcor::codes::Guarded([&] { return pelcor::codes::PrintBarcode(link, system, data, options); });
}

int32_t ZqPrintQrCode(ZqLink* link, const char* data, const ZqQrOptions* options) {
  return pelcor::codes::Guarded([&] { return pelcor::codes::PrintQr(link, data, options); });
}

int32_t ZqPrintPdf417(ZqLink* link, const char* data, const ZqPdf417Options* options) {
  return pelcor::codes::Guarded([&] { return pelcor::codes::PrintPdf417(link, data, options); });
}

}  // extern "C"
