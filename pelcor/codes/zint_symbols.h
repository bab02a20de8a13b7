#pragma once

#include <string>
#include <vector>

#include "codes/code_symbols.h"
#include "raster/picture.h"

namespace pelcor::codes {

// A symbol as libzint encodes it: rows of modules, true for a dark one.
struct ModuleGrid {
  int columns = 0;
  std::vector<std::vector<bool>> rows;
  std::string problem;  // libzint's reason when it could not encode the data
  bool Ok() const { return problem.empty() && columns > 0 && !rows.empty(); }
};

// The bars of a one-dimensional code (drawnText as CheckBarcodeData gives
// it).
ModuleGrid EncodeBarcode(BarcodeSystem system, const std::string& drawnText);
// A QR code (model 2) of the smallest version that holds the data.
// With `anyMask` the modules are those of mask 0 rather than of the mask
// that scans best: for a caller that needs only the symbol's size (the
// printer draws its own), which spares libzint trying all eight masks.
ModuleGrid EncodeQr(const std::string& data, QrErrorCorrection level, bool anyMask = false);
// The size alone of the QR code EncodeQr would make (with any mask): for a
// printer that draws its own, the modules are never needed.
struct SymbolSize {
  int columns = 0;
  std::string problem;  // libzint's reason when it could not encode the data
  bool Ok() const { return problem.empty() && columns > 0; }
};
SymbolSize QrSymbolSize(const std::string& data, QrErrorCorrection level);
// A PDF417 symbol; columns and rows 0 are chosen by libzint.
ModuleGrid EncodePdf417(const std::string& data, int columns, int rows, int errorLevel);

// The QR version of an encoded symbol (its side is 17 + 4 * version).
inline int QrVersion(int columns) { return (columns - 17) / 4; }
inline int QrVersion(const ModuleGrid& grid) { return QrVersion(grid.columns); }

// Every module as a block of moduleWidth x rowHeight dots.
raster::Picture DrawModules(const ModuleGrid& grid, int moduleWidth, int rowHeight);

// The bars moduleWidth dots a module and heightDots high, with the
// human-readable text as libzint draws it above and/or below them. The
// text is part of the picture so that the picture prints the same whatever
// font, size or code table the printer has been left in.
raster::Picture DrawBarcode(BarcodeSystem system, const std::string& drawnText, const ModuleGrid& bars,
                            int moduleWidth, int heightDots, HumanReadable text);

}  // namespace pelcor::codes
