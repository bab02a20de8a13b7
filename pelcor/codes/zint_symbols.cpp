// Symbols through libzint: its encoders give the modules of every code,
// and its raster output gives the human-readable text of the bar codes.
#include "codes/zint_symbols.h"

#include <zint.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace pelcor::codes {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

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

SymbolPtr NewSymbol(int symbology) {
  SymbolPtr symbol(ZBarcode_Create());
  if (!symbol) throw std::bad_alloc();
  symbol->symbology = symbology;
  symbol->input_mode = DATA_MODE;
  // The printer's own symbols have no quiet zones either: the white around
  // a symbol is the layout's, in both forms.
  symbol->output_options = BARCODE_NO_QUIET_ZONES;
  return symbol;
}

// Encodes; the problem is set when libzint refused the data.
std::string Encode(zint_symbol& symbol, const std::string& data) {
  const int status = ZBarcode_Encode(&symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
  if (status >= ZINT_ERROR) return symbol.errtxt[0] != '\0' ? symbol.errtxt : "libzint cannot encode the data";
  return {};
}

ModuleGrid Grid(const zint_symbol& symbol) {
  ModuleGrid grid;
  grid.columns = symbol.width;
  for (int row = 0; row < symbol.rows; ++row) {
    std::vector<bool> modules(static_cast<std::size_t>(symbol.width));
    for (int column = 0; column < symbol.width; ++column) {
      modules[column] = (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
    }
    grid.rows.push_back(std::move(modules));
  }
  return grid;
}

ModuleGrid EncodeWith(SymbolPtr symbol, const std::string& data) {
  if (std::string problem = Encode(*symbol, data); !problem.empty()) return {0, {}, problem};
  return Grid(*symbol);
}

// libzint's raster of the symbol with its text, read as dark and light.
struct ZintBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dark;  // a byte a pixel, not a bit: read pixel by pixel while drawing
  bool At(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
};

// The human-readable text as libzint draws it under a symbol one module
// high, cut away from those bars: the rows below the first light row, and
// where the bars begin in it (EAN and UPC put digits left of the bars).
struct TextStrip {
  ZintBitmap bitmap;
  int firstRow = 0;
  int barsLeft = 0;
  int Height() const { return bitmap.height - firstRow; }
};

TextStrip DrawnText(BarcodeSystem system, const std::string& drawnText, int moduleWidth) {
  SymbolPtr symbol = NewSymbol(ZintSymbology(system));
  symbol->show_hrt = 1;
  symbol->height = 1;
  symbol->guard_descent = 0;  // guard bars as long as the others: the strip holds text only
  symbol->scale = static_cast<float>(moduleWidth) / 2.0f;  // libzint draws 2 pixels a module at scale 1
  TextStrip strip;
  if (!Encode(*symbol, drawnText).empty() || ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR) return strip;
  ZintBitmap& bitmap = strip.bitmap;
  bitmap.width = symbol->bitmap_width;
  bitmap.height = symbol->bitmap_height;
  bitmap.dark.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
  for (std::size_t i = 0; i < bitmap.dark.size(); ++i) {
    const unsigned char* rgb = symbol->bitmap + i * 3;
    bitmap.dark[i] = (rgb[0] < 128 || rgb[1] < 128 || rgb[2] < 128) ? 1 : 0;
  }
  const auto rowIsLight = [&](int y) {
    for (int x = 0; x < bitmap.width; ++x) {
      if (bitmap.At(x, y)) return false;
    }
    return true;
  };
  while (strip.barsLeft < bitmap.width && !bitmap.At(strip.barsLeft, 0)) ++strip.barsLeft;
  strip.firstRow = 1;
  while (strip.firstRow < bitmap.height && !rowIsLight(strip.firstRow)) ++strip.firstRow;
  return strip;
}

void CopyStrip(const TextStrip& strip, raster::Picture& picture, int left, int top) {
  // The picture is made to hold the strip: its bits are set directly.
  for (int y = strip.firstRow; y < strip.bitmap.height; ++y) {
    std::uint8_t* row = picture.Row(top + y - strip.firstRow);
    for (int x = 0; x < strip.bitmap.width; ++x) {
      if (strip.bitmap.At(x, y)) row[(left + x) / 8] |= static_cast<std::uint8_t>(0x80u >> ((left + x) % 8));
    }
  }
}

}  // namespace

ModuleGrid EncodeBarcode(BarcodeSystem system, const std::string& drawnText) {
  return EncodeWith(NewSymbol(ZintSymbology(system)), drawnText);
}

namespace {

SymbolPtr NewQrSymbol(QrErrorCorrection level, bool anyMask) {
  SymbolPtr symbol = NewSymbol(BARCODE_QRCODE);
  symbol->option_1 = static_cast<int>(level) + 1;  // 1..4 = L, M, Q, H
  if (anyMask) symbol->option_3 = (0 + 1) << 8;     // libzint: mask N chosen by (N + 1) << 8
  return symbol;
}

}  // namespace

ModuleGrid EncodeQr(const std::string& data, QrErrorCorrection level, bool anyMask) {
  return EncodeWith(NewQrSymbol(level, anyMask), data);
}

SymbolSize QrSymbolSize(const std::string& data, QrErrorCorrection level) {
  SymbolPtr symbol = NewQrSymbol(level, true);
  if (std::string problem = Encode(*symbol, data); !problem.empty()) return {0, problem};
  // As EncodeQr's grid counts: a symbol without rows is no symbol.
  return {symbol->rows > 0 ? symbol->width : 0, {}};
}

ModuleGrid EncodePdf417(const std::string& data, int columns, int rows, int errorLevel) {
  SymbolPtr symbol = NewSymbol(BARCODE_PDF417);
  symbol->option_1 = errorLevel;
  symbol->option_2 = columns;
  symbol->option_3 = rows;
  return EncodeWith(std::move(symbol), data);
}

namespace {

// Draws the modules into `picture` with their top-left corner at (left,
// top), which the picture must hold. Each module row is drawn once, bit by
// bit, and copied whole into the rows under it: a bar code's modules are
// one row 72 or more dots tall.
void DrawModulesInto(raster::Picture& picture, const ModuleGrid& grid, int moduleWidth, int rowHeight, int left,
                     int top) {
  for (std::size_t row = 0; row < grid.rows.size(); ++row) {
    const int y = top + static_cast<int>(row) * rowHeight;
    std::uint8_t* first = picture.Row(y);
    for (int column = 0; column < grid.columns; ++column) {
      if (!grid.rows[row][column]) continue;
      for (int x = left + column * moduleWidth, end = x + moduleWidth; x < end; ++x) {
        first[x / 8] = static_cast<std::uint8_t>(first[x / 8] | (0x80u >> (x % 8)));
      }
    }
    for (int copy = 1; copy < rowHeight; ++copy) std::copy_n(first, picture.BytesPerRow(), picture.Row(y + copy));
  }
}

}  // namespace

raster::Picture DrawModules(const ModuleGrid& grid, int moduleWidth, int rowHeight) {
  raster::Picture picture(grid.columns * moduleWidth, static_cast<int>(grid.rows.size()) * rowHeight);
  DrawModulesInto(picture, grid, moduleWidth, rowHeight, 0, 0);
  return picture;
}

raster::Picture DrawBarcode(BarcodeSystem system, const std::string& drawnText, const ModuleGrid& bars,
                            int moduleWidth, int heightDots, HumanReadable text) {
  if (text == HumanReadable::kNone) return DrawModules(bars, moduleWidth, heightDots);
  const TextStrip strip = DrawnText(system, drawnText, moduleWidth);
  if (strip.Height() <= 0) return DrawModules(bars, moduleWidth, heightDots);
  const bool above = text == HumanReadable::kAbove || text == HumanReadable::kBoth;
  const bool below = text == HumanReadable::kBelow || text == HumanReadable::kBoth;
  const int width = std::max(strip.bitmap.width, strip.barsLeft + bars.columns * moduleWidth);
  const int barsTop = above ? strip.Height() : 0;
  raster::Picture picture(width, barsTop + heightDots + (below ? strip.Height() : 0));
  DrawModulesInto(picture, bars, moduleWidth, heightDots, strip.barsLeft, barsTop);
  if (above) CopyStrip(strip, picture, 0, 0);
  if (below) CopyStrip(strip, picture, 0, barsTop + heightDots);
  return picture;
}

}  // namespace pelcor::codes
