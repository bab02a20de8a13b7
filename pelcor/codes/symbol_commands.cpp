// The bytes of a bar code, QR code or PDF417 symbol: checked first (data
// and options), then the printer's own commands when its profile says it
// has them, else a picture of the symbol drawn with libzint and sent as
// raster bit images. Both forms are made from the same checked data, so
// they read back the same.
#include <algorithm>
#include <cctype>

#include "codes/barcode_data.h"
#include "codes/code_symbols.h"
#include "codes/zint_symbols.h"
#include "escpos_bytes.h"
#include "raster/picture_commands.h"
#include "raster/picture_job.h"

namespace pelcor {

namespace {

using escpos::kGs;
namespace gs = escpos::gs;
using Bytes = std::vector<std::uint8_t>;

// The reason must not be empty: callers tell a refusal from good bytes by `problem` alone, and the
// bytes are left empty so that nothing half made can be sent.
SymbolBytes Problem(std::string why) { return {{}, std::move(why)}; }

// Names compared without case, '-', '_' or spaces: "UPC-A", "upca" and
// "Upc_A" are one system.
std::string NameKey(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

// Only the profile's names go through NameKey. The name from codes::BarcodeSystemName is compared
// as it stands, so it matches only if it is already upper case and without separators. A list that
// is present but empty gives false, and so a picture.
bool ProfileHasBarcode(const PrinterProfile& profile, BarcodeSystem system) {
  if (!profile.barcodeSystems) return false;  // unknown: a picture is the safe way
  const std::string wanted = codes::BarcodeSystemName(system);
  return std::any_of(profile.barcodeSystems->begin(), profile.barcodeSystems->end(),
                     [&](const std::string& name) { return NameKey(name) == wanted; });
}

// A symbol wider than the printer prints is cut or skipped by it: refused.
std::string WidthProblem(int widthDots, const PrinterProfile& profile) {
  // A printable width of 0 or less switches the check off. A symbol exactly as wide as the paper
  // prints still passes.
  if (profile.printableDots <= 0 || widthDots <= profile.printableDots) return {};
  return "the symbol is " + std::to_string(widthDots) + " dots wide, the printer prints " +
         std::to_string(profile.printableDots);
}

SymbolBytes PictureBytes(const raster::Picture& picture, const PrinterProfile& profile) {
  // Band 0 means no splitting: the picture goes out as one image, so its whole height must fit the
  // header field. With a positive band only the row width is checked here. Negative profile values
  // count as 0.
  const int band = std::max(0, profile.largestBandRows);
  if (picture.BytesPerRow() > raster::kHeaderFieldLimit ||
      (band == 0 && static_cast<std::size_t>(picture.Height()) > raster::kHeaderFieldLimit)) {
    return Problem("the symbol is too large for a raster bit image");
  }
  return {raster::RasterImageBytes(picture, band), {}};
}

// GS ( k pL pH cn fn, then the arguments.
void AppendSymbolFunction(Bytes& out, std::uint8_t symbol, std::uint8_t function, const Bytes& arguments) {
  // The length counts cn and fn as well as the arguments, low byte first. One argument gives 3,
  // sent as 3, 0; 301 arguments give 303, sent as 0x2F, 0x01. Two bytes carry at most 65535, so
  // callers must keep the arguments to 65533 bytes.
  const std::size_t length = arguments.size() + 2;
  out.insert(out.end(), {kGs, gs::kExtended, gs::kExtendedSymbol, static_cast<std::uint8_t>(length & 0xFF),
                         static_cast<std::uint8_t>(length >> 8), symbol, function});
  out.insert(out.end(), arguments.begin(), arguments.end());
}

// Storing comes before printing, because the print function prints what the symbol store holds.
// The mode byte ahead of the data counts toward the length, which with cn and fn makes three bytes
// on top of the data.
void AppendStoreAndPrint(Bytes& out, std::uint8_t symbol, const std::string& data) {
  Bytes store{gs::kSymbolStorePrintMode};
  store.insert(store.end(), data.begin(), data.end());
  AppendSymbolFunction(out, symbol, gs::kSymbolStore, store);
  AppendSymbolFunction(out, symbol, gs::kSymbolPrint, {gs::kSymbolStorePrintMode});
}

std::string BarcodeOptionProblem(const BarcodeRequest& r) {
  if (r.heightDots < 1 || r.heightDots > 255) return "bar code height is 1 to 255 dots";
  if (r.moduleWidth < 2 || r.moduleWidth > 6) return "bar code module width is 2 to 6 dots";
  if (r.textFont < 0 || r.textFont > 1) return "bar code text font is 0 (A) or 1 (B)";
  // An enum can hold a number cast from outside its names, and this one is later sent to the
  // printer as a raw byte.
  if (static_cast<int>(r.text) < 0 || static_cast<int>(r.text) > 3) return "bar code text position is unknown";
  return {};
}

// The data is sent as it came; libzint checked it would fit.
constexpr std::size_t kLongestStoredData = 65535 - 3;

}  // namespace

// `system` is written only on a match, so after false the caller still has its earlier value. Both
// sides are compared as keys: "upc-a" becomes "UPCA".
bool BarcodeSystemByName(std::string_view name, BarcodeSystem& system) {
  static constexpr BarcodeSystem kAll[] = {BarcodeSystem::kUpcA,   BarcodeSystem::kUpcE,    BarcodeSystem::kEan13,
                                           BarcodeSystem::kEan8,   BarcodeSystem::kCode39,  BarcodeSystem::kItf,
                                           BarcodeSystem::kCodabar, BarcodeSystem::kCode93, BarcodeSystem::kCode128};
  const std::string key = NameKey(name);
  for (const BarcodeSystem candidate : kAll) {
    if (key == codes::BarcodeSystemName(candidate)) {
      system = candidate;
      return true;
    }
  }
  return false;
}

SymbolBytes BarcodeBytes(const BarcodeRequest& request, const PrinterProfile& profile) {
  if (std::string problem = BarcodeOptionProblem(request); !problem.empty()) return Problem(problem);
  const codes::CheckedBarcode checked = codes::CheckBarcodeData(request.system, request.data);
  if (!checked.problem.empty()) return Problem(checked.problem);
  // The bars are encoded even when the printer will draw its own, since their count gives the
  // width to check and libzint may still refuse the text.
  const codes::ModuleGrid bars = codes::EncodeBarcode(request.system, checked.drawnText);
  if (!bars.Ok()) return Problem(bars.problem);
  // The options were checked first, so the module width is at most 6 here. An EAN-13 has 95
  // modules: at 3 dots each it needs 285 dots.
  if (std::string problem = WidthProblem(bars.columns * request.moduleWidth, profile); !problem.empty()) {
    return Problem(problem);
  }
  if (request.form == SymbolForm::kPicture || !ProfileHasBarcode(profile, request.system)) {
    // The text font has no effect on a picture; libzint draws the text in its own.
    return PictureBytes(codes::DrawBarcode(request.system, checked.drawnText, bars, request.moduleWidth,
                                           request.heightDots, request.text),
                        profile);
  }
  // The settings go before GS k, which prints at once with whatever is set. Text position and
  // system are sent as enum values, so the order of the enumerators is part of the protocol:
  // kBelow is 2, and kCode128 is the first system code plus 8. The data length is a single byte
  // and takes the place of a terminator.
  Bytes out{kGs, gs::kBarcodeHeight, static_cast<std::uint8_t>(request.heightDots),
            kGs, gs::kBarcodeModule, static_cast<std::uint8_t>(request.moduleWidth),
            kGs, gs::kBarcodeTextPosition, static_cast<std::uint8_t>(request.text),
            kGs, gs::kBarcodeTextFont, static_cast<std::uint8_t>(request.textFont),
            kGs, gs::kBarcode, static_cast<std::uint8_t>(gs::kBarcodeFirstWithLength + static_cast<int>(request.system)),
            static_cast<std::uint8_t>(checked.commandData.size())};
  out.insert(out.end(), checked.commandData.begin(), checked.commandData.end());
  return {std::move(out), {}};
}

SymbolBytes QrBytes(const QrRequest& request, const PrinterProfile& profile) {
  if (request.moduleSize < 1 || request.moduleSize > 16) return Problem("QR module size is 1 to 16 dots");
  // The number serves three times, as libzint's level, as an index into "LMQH" and as an offset in
  // the printer's command, so it is checked before any of them.
  const int level = static_cast<int>(request.errorCorrection);
  if (level < 0 || level > 3) return Problem("QR error correction is L, M, Q or H");
  if (request.data.empty()) return Problem("no data");
  // The printer's own QR command needs only the size; a picture needs the
  // modules of the mask that scans best.
  const bool picture = request.form == SymbolForm::kPicture || profile.nativeQr != Capability::kYes;
  codes::ModuleGrid grid;  // made only for a picture
  codes::SymbolSize size;
  // Both branches fill `size`, so the capacity, width and version checks below are the same for a
  // picture and for the printer's own command.
  if (picture) {
    grid = codes::EncodeQr(request.data, request.errorCorrection);
    size = {grid.Ok() ? grid.columns : 0, grid.problem};
  } else {
    size = codes::QrSymbolSize(request.data, request.errorCorrection);
  }
  if (!size.Ok()) {
    return Problem("more data than the largest QR code holds at error correction " +
                   std::string(1, "LMQH"[level]) + " (" + size.problem + ")");
  }
  // Version 1 is 21 modules wide, so at 4 dots a module it needs 84 dots.
  if (std::string problem = WidthProblem(size.columns * request.moduleSize, profile); !problem.empty()) {
    return Problem(problem);
  }
  // A printer that knows QR codes only up to a version gets a picture of a
  // larger one.
  const bool fitsPrinter =
      profile.qrLargestVersion <= 0 || codes::QrVersion(size.columns) <= profile.qrLargestVersion;
  // A limit of 0 or less means none is known. With a limit of 6, a symbol 45 modules wide is
  // version (45 - 17) / 4 = 7 and becomes a picture.
  if (picture || !fitsPrinter) {
    // Up to here only the size was worked out. The mask changes which modules are dark but not how
    // many there are, so the checks already made hold for this grid too.
    if (!picture) grid = codes::EncodeQr(request.data, request.errorCorrection);  // too large for the printer
    return PictureBytes(codes::DrawModules(grid, request.moduleSize, request.moduleSize), profile);
  }
  Bytes out;
  AppendSymbolFunction(out, gs::kSymbolQr, gs::kQrModel, {gs::kQrModel2, 0});
  AppendSymbolFunction(out, gs::kSymbolQr, gs::kQrModuleSize, {static_cast<std::uint8_t>(request.moduleSize)});
  AppendSymbolFunction(out, gs::kSymbolQr, gs::kQrErrorCorrection,
                       {static_cast<std::uint8_t>(gs::kSymbolLevelBase + level)});
  // No length check is needed: the data has passed libzint, and the largest QR code holds 7089
  // digits, far below what the length field can carry.
  AppendStoreAndPrint(out, gs::kSymbolQr, request.data);
  return {std::move(out), {}};
}

SymbolBytes Pdf417Bytes(const Pdf417Request& request, const PrinterProfile& profile) {
  if (request.columns < 0 || request.columns > 30) return Problem("PDF417 columns are 0 (automatic) or 1 to 30");
  // 1 and 2 are refused as well as negative numbers, since a PDF417 symbol has at least 3 rows.
  if (request.rows != 0 && (request.rows < 3 || request.rows > 90)) {
    return Problem("PDF417 rows are 0 (automatic) or 3 to 90");
  }
  if (request.moduleWidth < 2 || request.moduleWidth > 8) return Problem("PDF417 module width is 2 to 8 dots");
  if (request.rowHeight < 2 || request.rowHeight > 8) return Problem("PDF417 row height is 2 to 8 modules");
  if (request.errorLevel < 0 || request.errorLevel > 8) return Problem("PDF417 error level is 0 to 8");
  if (request.data.empty()) return Problem("no data");
  // At 65532 bytes the mode byte, cn and fn bring the length to exactly 65535; one byte more would
  // wrap it. Checking before encoding also keeps the size well inside the int that libzint takes.
  if (request.data.size() > kLongestStoredData) return Problem("more data than a PDF417 symbol holds");
  // Encoded for the native command too, to learn whether the data fits the requested shape and how
  // wide it gets.
  const codes::ModuleGrid grid =
      codes::EncodePdf417(request.data, request.columns, request.rows, request.errorLevel);
  if (!grid.Ok()) return Problem("the data does not fit a PDF417 symbol of that shape (" + grid.problem + ")");
  if (std::string problem = WidthProblem(grid.columns * request.moduleWidth, profile); !problem.empty()) {
    return Problem(problem);
  }
  if (request.form == SymbolForm::kPicture || profile.nativePdf417 != Capability::kYes) {
    // Row height is a multiple of the module width, not dots: width 3 and height 3 give rows 9
    // dots tall.
    return PictureBytes(codes::DrawModules(grid, request.moduleWidth, request.moduleWidth * request.rowHeight),
                        profile);
  }
  Bytes out;
  // The cast to a byte loses nothing, as the values passed in have been range checked above or are
  // constant.
  const auto one = [](int value) { return Bytes{static_cast<std::uint8_t>(value)}; };
  // Each setting is sent with every symbol, automatic 0 included, so that none is left over from
  // an earlier one. All of them must come before the store and print at the end.
  AppendSymbolFunction(out, gs::kSymbolPdf417, gs::kPdf417Columns, one(request.columns));
  AppendSymbolFunction(out, gs::kSymbolPdf417, gs::kPdf417Rows, one(request.rows));
  AppendSymbolFunction(out, gs::kSymbolPdf417, gs::kPdf417ModuleWidth, one(request.moduleWidth));
  AppendSymbolFunction(out, gs::kSymbolPdf417, gs::kPdf417RowHeight, one(request.rowHeight));
  // The first argument says that the second is a level and not a ratio; level 0 to 8 is added to
  // the base code.
  AppendSymbolFunction(out, gs::kSymbolPdf417, gs::kPdf417ErrorCorrection,
                       {gs::kPdf417ErrorByLevel, static_cast<std::uint8_t>(gs::kSymbolLevelBase + request.errorLevel)});
  AppendSymbolFunction(out, gs::kSymbolPdf417, gs::kPdf417Options, one(0));
  AppendStoreAndPrint(out, gs::kSymbolPdf417, request.data);
  return {std::move(out), {}};
}

}  // namespace pelcor
