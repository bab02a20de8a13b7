// FreeType draws the glyph; fontconfig finds a font that has it (DejaVu for
// most scripts, WenQuanYi for Chinese on a Debian system).
#include "text/character_picture.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "escpos_bytes.h"

namespace pelcor::text {

namespace {

constexpr int kImageRows = 24;  // ESC * 33 draws 24 dots a column
constexpr std::uint8_t kTwentyFourDotDoubleDensity = 33;

// FreeType and fontconfig objects live for the process; a face is not safe
// for two threads at once, so every drawing holds this lock.
struct FontShelf {
  std::mutex lock;
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;  // by file and face index
};

FontShelf& Shelf() {
  static FontShelf* shelf = [] {
    auto* made = new FontShelf;  // never freed: faces may be used until exit
    if (FT_Init_FreeType(&made->library) != 0) made->library = nullptr;
    return made;
  }();
  return *shelf;
}

// The face of an installed font that has `character`; null if none has it.
FT_Face FaceWith(FontShelf& shelf, char32_t character) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, character);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  FT_Face face = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    const std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
    auto found = shelf.faces.find(key);
    if (found == shelf.faces.end()) {
      FT_Face opened = nullptr;
      if (FT_New_Face(shelf.library, reinterpret_cast<const char*>(file), index, &opened) != 0) opened = nullptr;
      found = shelf.faces.emplace(key, opened).first;
    }
    face = found->second;
  }
  FcPatternDestroy(match);
  // The best match need not have the character after all.
  if (face != nullptr && FT_Get_Char_Index(face, character) == 0) return nullptr;
  return face;
}

// The glyph as dots, `width` x 24, row by row; empty when it cannot be drawn.
std::vector<bool> DrawGlyph(FT_Face face, char32_t character, int width) {
  const int fontHeight = static_cast<int>(face->ascender - face->descender);
  if (fontHeight <= 0) return {};
  // The whole font's height (ascender to descender) fits the 24 rows, so
  // the character stands on the line's baseline like its neighbours.
  const int pixels = std::max(8, kImageRows * face->units_per_EM / fontHeight);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return {};
  if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return {};
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  const int baseline = static_cast<int>(face->ascender) * pixels / face->units_per_EM;
  const int left = (width - static_cast<int>(bitmap.width)) / 2;
  const int top = baseline - face->glyph->bitmap_top;
  std::vector<bool> dots(static_cast<std::size_t>(width) * kImageRows, false);
  for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
    const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
    for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
      const int px = left + x, py = top + y;
      if (px < 0 || px >= width || py < 0 || py >= kImageRows) continue;  // clipped to the cell
      if (row[x / 8] & (0x80 >> (x % 8))) dots[static_cast<std::size_t>(py) * width + px] = true;
    }
  }
  return dots;
}

// ESC * 33: columns of three bytes, the top dot in the high bit.
std::vector<std::uint8_t> ColumnImage(const std::vector<bool>& dots, int width) {
  using namespace pelcor::escpos;
  std::vector<std::uint8_t> out = {kEsc, esc::kBitImage, kTwentyFourDotDoubleDensity,
                                   static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8)};
  for (int x = 0; x < width; ++x) {
    for (int band = 0; band < kImageRows / 8; ++band) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (dots[static_cast<std::size_t>(band * 8 + bit) * width + x]) byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      out.push_back(byte);
    }
  }
  return out;
}

}  // namespace

bool IsWideCharacter(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::vector<std::uint8_t> CharacterPicture(char32_t character, int cellWidth) {
  if (cellWidth <= 0) return {};
  const int width = IsWideCharacter(character) ? cellWidth * 2 : cellWidth;
  FontShelf& shelf = Shelf();
  const std::lock_guard<std::mutex> hold(shelf.lock);
  if (shelf.library == nullptr) return {};
  const FT_Face face = FaceWith(shelf, character);
  if (face == nullptr) return {};
  const std::vector<bool> dots = DrawGlyph(face, character, width);
  if (dots.empty()) return {};
  return ColumnImage(dots, width);
}

}  // namespace pelcor::text
