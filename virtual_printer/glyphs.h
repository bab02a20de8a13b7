#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "page.h"

namespace vprinter {

// The printer's character cells.
enum class CellKind : int {
  kFontA = 0,    // 12 x 24, one-byte characters
  kFontB = 1,    // 9 x 17
  kChinese = 2,  // 24 x 24, two-byte characters
};

int CellWidth(CellKind kind);
int CellHeight(CellKind kind);

// Where the fonts are looked for. The defaults are the files that Debian's
// fonts-dejavu-core and fonts-wqy-microhei install; fontconfig is asked when
// one of them is missing.
struct FontFiles {
  std::string latin;    // monospace face for the one-byte cells
  std::string chinese;  // CJK face for the two-byte cells (also the fallback)
};
FontFiles DefaultFontFiles();

// Draws characters into the printer's cells with FreeType: each code point is
// rendered once per cell kind in mono (no grey: the head burns a dot or not)
// and kept. Throws std::runtime_error naming the missing file and package
// when a font cannot be opened.
class GlyphCells {
 public:
  explicit GlyphCells(const FontFiles& files = DefaultFontFiles());
  ~GlyphCells();
  GlyphCells(const GlyphCells&) = delete;
  GlyphCells& operator=(const GlyphCells&) = delete;

  // The cell of the character: CellWidth x CellHeight dots, glyph on the
  // cell's baseline, centred across. A character neither font has is blank.
  const DotBlock& Cell(CellKind kind, char32_t codePoint);

 private:
  struct Fonts;
  std::unique_ptr<Fonts> fonts_;
  std::unordered_map<std::uint64_t, DotBlock> cache_;
};

}  // namespace vprinter
