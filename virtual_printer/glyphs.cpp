/*
 * Draws single characters into one-bit cells with FreeType and keeps each result for reuse.
 * Opening a GlyphCells loads two faces, Latin and Chinese, from the Debian paths or from whatever
 * fontconfig offers when a path is missing. A request looks in the cache first; on a miss a face
 * is sized to the cell, the glyph is rendered in mono and its dots are copied in, and the other
 * face is tried if the first cannot draw it. The faces are shared and resized before each load, so
 * calls on one object must not overlap.
 */
#include "glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace vprinter {

namespace {

constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kWqyMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Asks fontconfig for a file of the family; empty when it knows none.
std::string FontconfigFile(const char* family) {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  // Both substitutions must come before the match, because FcFontMatch expects the pattern with
  // the configuration's rules and defaults already filled in.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The match is the nearest font fontconfig has, so the file may belong to another family than
  // the one asked for.
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      // The string belongs to the match pattern, so it is copied before the pattern is destroyed.
      found = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

std::string FirstExisting(const char* debianPath, const char* family) {
  if (std::filesystem::exists(debianPath)) return debianPath;
  std::string other = FontconfigFile(family);
  // With no answer from fontconfig the missing path is handed back anyway: opening it then fails
  // with an error that names it.
  return other.empty() ? std::string(debianPath) : other;
}

}  // namespace

int CellWidth(CellKind kind) {
  switch (kind) {
    case CellKind::kFontA: return 12;
    case CellKind::kFontB: return 9;
    case CellKind::kChinese: return 24;
  }
  return 12;
}

int CellHeight(CellKind kind) {
  switch (kind) {
    case CellKind::kFontA: return 24;
    case CellKind::kFontB: return 17;
    case CellKind::kChinese: return 24;
  }
  return 24;
}

FontFiles DefaultFontFiles() {
  return {FirstExisting(kDejaVuMono, "DejaVu Sans Mono"), FirstExisting(kWqyMicroHei, "WenQuanYi Micro Hei")};
}

struct GlyphCells::Fonts {
  FT_Library library = nullptr;
  FT_Face latin = nullptr;
  FT_Face chinese = nullptr;

  ~Fonts() {
    // The faces go before the library, since FT_Done_FreeType releases whatever faces are still
    // open and a later FT_Done_Face would touch freed memory.
    if (latin != nullptr) FT_Done_Face(latin);
    if (chinese != nullptr) FT_Done_Face(chinese);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  FT_Face Open(const std::string& path, const char* package) const {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      throw std::runtime_error("cannot open the font " + path + " (Debian package " + package + ")");
    }
    return face;
  }
};

// fonts_ owns the library and faces from the start, so when a later step throws, ~Fonts still
// releases what was opened; its null checks cover the rest.
GlyphCells::GlyphCells(const FontFiles& files) : fonts_(std::make_unique<Fonts>()) {
  if (FT_Init_FreeType(&fonts_->library) != 0) throw std::runtime_error("FreeType did not start");
  fonts_->latin = fonts_->Open(files.latin, "fonts-dejavu-core");
  fonts_->chinese = fonts_->Open(files.chinese, "fonts-wqy-microhei");
}

// Defined here because unique_ptr needs the complete Fonts type to delete it.
GlyphCells::~GlyphCells() = default;

namespace {

// Sizes the face so that its line (ascender to descender) fits the cell's
// height and its advance the cell's width; returns the baseline row.
int SizeFaceForCell(FT_Face face, int cellW, int cellH, bool squareGlyphs) {
  const double unitsPerEm = face->units_per_EM;
  const double lineUnits = face->ascender - face->descender;
  // The pixel size at which the line fills the height. With 2048 units per em, ascender 1901,
  // descender -483 and advance 1233, a 12 x 24 cell gives 20.6 by height and 19.9 by width, so 19
  // pixels are used and the baseline is row 19.
  double em = cellH * unitsPerEm / lineUnits;
  if (!squareGlyphs && face->max_advance_width > 0) {
    em = std::min(em, cellW * unitsPerEm / face->max_advance_width);
  } else if (squareGlyphs) {
    // A square glyph is about one em wide, so the cell width itself is the limit.
    em = std::min(em, static_cast<double>(cellW));
  }
  // Cutting off the fraction keeps the line and advance within the cell; FreeType needs at least
  // one pixel.
  const auto pixels = static_cast<FT_UInt>(std::max(1.0, em));
  FT_Set_Pixel_Sizes(face, pixels, pixels);
  const double ascent = face->ascender * static_cast<double>(pixels) / unitsPerEm;
  const double line = lineUnits * pixels / unitsPerEm;
  // Spare rows are split above and below the line.
  return static_cast<int>(ascent + (cellH - line) / 2.0 + 0.5);
}

// Copies FreeType's mono bitmap into the cell at the glyph's own offsets.
void CopyMonoBitmap(const FT_GlyphSlot slot, DotBlock& cell, int originX, int baseline) {
  const FT_Bitmap& bitmap = slot->bitmap;
  const int left = originX + slot->bitmap_left;
  // bitmap_top counts upwards from the baseline while cell rows count downwards.
  const int top = baseline - slot->bitmap_top;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned col = 0; col < bitmap.width; ++col) {
      // The leftmost dot is the high bit: column 10 is bit 5 of byte 1.
      if ((src[col >> 3] >> (7 - (col & 7))) & 1) {
        cell.Set(left + static_cast<int>(col), top + static_cast<int>(row));
      }
    }
  }
}

bool RenderInto(FT_Face face, char32_t codePoint, CellKind kind, DotBlock& cell) {
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  // Index 0 means the face lacks the character; failing here lets Cell try the other face instead
  // of drawing a placeholder box.
  if (index == 0) return false;
  const bool square = kind == CellKind::kChinese;
  const int baseline = SizeFaceForCell(face, cell.width, cell.height, square);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  // Centred on its advance, so narrow glyphs sit in the middle of the cell.
  const int advance = static_cast<int>(slot->advance.x >> 6);
  const int originX = (cell.width - advance) / 2;
  CopyMonoBitmap(slot, cell, originX, baseline);
  return true;
}

}  // namespace

const DotBlock& GlyphCells::Cell(CellKind kind, char32_t codePoint) {
  // The kind fills the upper 32 bits, so equal code points in different cells stay apart: U+4E2D
  // in a Chinese cell has the key 0x200004E2D.
  const std::uint64_t key = (static_cast<std::uint64_t>(kind) << 32) | codePoint;
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  DotBlock cell(CellWidth(kind), CellHeight(kind));
  FT_Face first = kind == CellKind::kChinese ? fonts_->chinese : fonts_->latin;
  FT_Face second = kind == CellKind::kChinese ? fonts_->latin : fonts_->chinese;
  // Control codes and the space skip rendering and get a blank cell.
  if (codePoint > 0x20 && !RenderInto(first, codePoint, kind, cell)) {
    RenderInto(second, codePoint, kind, cell);
  }
  // A blank result is cached too, so a character neither face has is not looked up again.
  // References returned earlier stay valid, since unordered_map does not move its elements when it
  // grows.
  return cache_.emplace(key, std::move(cell)).first->second;
}

}  // namespace vprinter
