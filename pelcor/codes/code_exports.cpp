// The bar code, QR code and PDF417 exports: options checked, the symbol
// built for the link's profile, then sent whole while the link is held.
// Nothing goes out for data or options that cannot be printed.
#include <cstdint>
#include <cstring>

#include "codes/code_symbols.h"
#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"

namespace pelcor::codes {

namespace {

// Leaves form as it was when the value matches neither constant. The false travels up through
// ReadOptions, and the half-filled request is dropped before anything is built from it.
bool ReadForm(std::int32_t value, SymbolForm& form) {
  if (value == ZQ_SYMBOL_AS_PROFILE_ALLOWS) form = SymbolForm::kAsProfileAllows;
  else if (value == ZQ_SYMBOL_PICTURE) form = SymbolForm::kPicture;
  else return false;
  return true;
}

// The request from the caller's options; false for a value no field takes.
bool ReadOptions(const ZqBarcodeOptions* options, BarcodeRequest& request) {
  // No options counts as success: the request keeps the defaults of its own type.
  if (options == nullptr) return true;
  // Checked before the cast below, which takes the number over unchanged and so relies on
  // HumanReadable numbering its values as the ZQ_BARCODE_TEXT constants do.
  if (options->textPosition < ZQ_BARCODE_TEXT_NONE || options->textPosition > ZQ_BARCODE_TEXT_BOTH) return false;
  request.heightDots = options->height;
  request.moduleWidth = options->moduleWidth;
  request.text = static_cast<HumanReadable>(options->textPosition);
  request.textFont = options->textFont;
  return ReadForm(options->form, request.form);
}

bool ReadOptions(const ZqQrOptions* options, QrRequest& request) {
  if (options == nullptr) return true;
  // The same order as for bar codes: the level must be within L to H before it is cast to the
  // enum.
  if (options->errorCorrection < ZQ_QR_LEVEL_L || options->errorCorrection > ZQ_QR_LEVEL_H) return false;
  request.moduleSize = options->moduleSize;
  request.errorCorrection = static_cast<QrErrorCorrection>(options->errorCorrection);
  return ReadForm(options->form, request.form);
}

bool ReadOptions(const ZqPdf417Options* options, Pdf417Request& request) {
  if (options == nullptr) return true;
  // These five numbers are copied as given; the form is the one field that can make this overload
  // return false.
  request.columns = options->columns;
  request.rows = options->rows;
  request.moduleWidth = options->moduleWidth;
  request.rowHeight = options->rowHeight;
  request.errorLevel = options->errorLevel;
  return ReadForm(options->form, request.form);
}

// Where a symbol's bytes go: sent on the link, or copied to a caller's
// buffer (with the reason when refused).
struct SymbolTarget {
  // A default-made target sends and has no place for a reason, which is what the print exports
  // pass.
  bool send = true;
  std::uint8_t* out = nullptr;
  // May be 0 with a null out: the caller then learns the size and nothing is copied.
  std::size_t capacity = 0;
  char* why = nullptr;
  std::int32_t whyLength = 0;
};

// Builds the symbol for the link's printer and sends or hands it out: -4
// without a link, -3 when the symbol cannot be made; the count of bytes
// when handed out.
template <typename Build>
std::int32_t MakeSymbol(ZqLink* handle, const SymbolTarget& target, Build&& build) {
  const ResolvedLink resolved = ResolveLink(handle);
  if (resolved.link == nullptr) return ZQ_STATUS_NO_LINK;
  // Taken before the open check and kept to the end of the function, so that the check, the build
  // and the send all happen under one hold.
  const auto hold = commands::HoldLink(*resolved.link);
  if (!commands::LinkIsOpen(*resolved.link)) return ZQ_STATUS_NO_LINK;
  const ProfileHandle profile = ProfileOrDefault(resolved.link->Profile());
  const SymbolBytes symbol = build(*profile);
  // An empty symbol without a stated problem is refused too, so the byte count returned below is
  // at least 1 and can't be mistaken for a status.
  if (!symbol.problem.empty() || symbol.bytes.empty()) {
    commands::HandOutText(symbol.problem, target.why, target.whyLength);
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  if (target.send) return commands::Send(*resolved.link, symbol.bytes.data(), static_cast<int>(symbol.bytes.size()));
  // All or nothing: a symbol of 120 bytes with a capacity of 100 copies nothing and still returns
  // 120, so the caller can come back with a larger buffer. A null out has capacity 0 here, and a
  // symbol with bytes in it never fits that.
  if (symbol.bytes.size() <= target.capacity) std::memcpy(target.out, symbol.bytes.data(), symbol.bytes.size());
  return static_cast<std::int32_t>(symbol.bytes.size());
}

// A request that cannot be read, said to a caller who asked why.
std::int32_t Refused(const SymbolTarget& target, const char* why) {
  commands::HandOutText(why, target.why, target.whyLength);
  return ZQ_STATUS_INVALID_ARGUMENT;
}

using commands::Guarded;

// The request is read before the link is looked at, so bad arguments give the invalid-argument
// status even when there is no link either.
std::int32_t MakeBarcode(ZqLink* link, const char* system, const char* data, const ZqBarcodeOptions* options,
                         const SymbolTarget& target) {
  BarcodeRequest request;
  // Must come first: the name lookup and the string assignment below both take these pointers as C
  // strings.
  if (system == nullptr || data == nullptr) return Refused(target, "no system or no data");
  if (!BarcodeSystemByName(system, request.system)) return Refused(target, "unknown bar code system");
  if (!ReadOptions(options, request)) return Refused(target, "an option is out of range");
  // Copied up to the first zero byte, so a NUL character can't be part of the data, though CODE128
  // as such could carry it.
  request.data = data;
  // The lambda holds the request by reference, which is sound because MakeSymbol runs it before
  // returning.
  return MakeSymbol(link, target, [&](const PrinterProfile& profile) { return BarcodeBytes(request, profile); });
}

std::int32_t MakeQr(ZqLink* link, const char* data, const ZqQrOptions* options, const SymbolTarget& target) {
  QrRequest request;
  if (data == nullptr) return Refused(target, "no data");
  if (!ReadOptions(options, request)) return Refused(target, "an option is out of range");
  request.data = data;
  return MakeSymbol(link, target, [&](const PrinterProfile& profile) { return QrBytes(request, profile); });
}

std::int32_t MakePdf417(ZqLink* link, const char* data, const ZqPdf417Options* options, const SymbolTarget& target) {
  Pdf417Request request;
  if (data == nullptr) return Refused(target, "no data");
  if (!ReadOptions(options, request)) return Refused(target, "an option is out of range");
  request.data = data;
  return MakeSymbol(link, target, [&](const PrinterProfile& profile) { return Pdf417Bytes(request, profile); });
}

// The target of an encode-only export; false for a buffer that cannot be.
bool HandedOut(std::uint8_t* out, std::size_t capacity, char* why, std::int32_t whyLength, SymbolTarget& target) {
  // Emptied before anything can fail, so a reason left from an earlier call isn't read as this
  // one's.
  commands::HandOutText("", why, whyLength);
  // Null with capacity 0 is let through as a question about the size; null with a capacity claimed
  // would be written to.
  if (out == nullptr && capacity > 0) return false;
  target = SymbolTarget{false, out, capacity, why, whyLength};
  return true;
}

}  // namespace

}  // namespace pelcor::codes

extern "C" {

int32_t ZqPrintBarcode(ZqLink* link, const char* system, const char* data, const ZqBarcodeOptions* options) {
  using namespace pelcor::codes;
  return Guarded([&] { return MakeBarcode(link, system, data, options, SymbolTarget{}); });
}

int32_t ZqPrintQrCode(ZqLink* link, const char* data, const ZqQrOptions* options) {
  using namespace pelcor::codes;
  return Guarded([&] { return MakeQr(link, data, options, SymbolTarget{}); });
}

int32_t ZqPrintPdf417(ZqLink* link, const char* data, const ZqPdf417Options* options) {
  using namespace pelcor::codes;
  return Guarded([&] { return MakePdf417(link, data, options, SymbolTarget{}); });
}

// Encoding needs an open link as printing does, because the link's profile decides the bytes; only
// the last step differs, a copy in place of a send.
int32_t ZqEncodeBarcode(ZqLink* link, const char* system, const char* data, const ZqBarcodeOptions* options,
                        uint8_t* out, size_t capacity, char* why, int32_t whyLength) {
  using namespace pelcor::codes;
  return Guarded([&] {
    SymbolTarget target;
    // An impossible buffer ends the call before system, data or options are read, and the reason
    // stays empty.
    if (!HandedOut(out, capacity, why, whyLength, target)) return ZQ_STATUS_INVALID_ARGUMENT;
    return MakeBarcode(link, system, data, options, target);
  });
}

int32_t ZqEncodeQrCode(ZqLink* link, const char* data, const ZqQrOptions* options, uint8_t* out, size_t capacity,
                       char* why, int32_t whyLength) {
  using namespace pelcor::codes;
  return Guarded([&] {
    SymbolTarget target;
    if (!HandedOut(out, capacity, why, whyLength, target)) return ZQ_STATUS_INVALID_ARGUMENT;
    return MakeQr(link, data, options, target);
  });
}

int32_t ZqEncodePdf417(ZqLink* link, const char* data, const ZqPdf417Options* options, uint8_t* out,
                       size_t capacity, char* why, int32_t whyLength) {
  using namespace pelcor::codes;
  return Guarded([&] {
    SymbolTarget target;
    if (!HandedOut(out, capacity, why, whyLength, target)) return ZQ_STATUS_INVALID_ARGUMENT;
    return MakePdf417(link, data, options, target);
  });
}

}  // extern "C"
