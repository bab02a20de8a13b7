// The interpreter: the line buffer, text and the page.
#include <algorithm>
#include <cmath>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

namespace {

// The bytes of styled glyphs kept for reuse; beyond them the cache starts
// afresh (a receipt uses a few hundred, well within it).
constexpr std::size_t kStyledGlyphBudget = 8u << 20;

}  // namespace

// Never negative: a left margin beyond the paper gives 0, and then AddToLine wraps before each
// block with width that joins a non-empty line.
int Interpreter::State::AreaWidth() const {
  if (pageMode) return PageViewWidth();  // margins belong to standard mode
  return std::max(0, std::min(printWidth, page.Width() - leftMargin));
}

// Aligns by the spare room: with an area of 576 and a width of 100, align 1 shifts by 238, align 2
// by 476, and other values by 0. Content wider than the area has no spare and starts at the left
// edge.
int Interpreter::State::AlignedX(int width) const {
  const int spare = std::max(0, AreaWidth() - width);
  const int shift = align == 1 ? spare / 2 : align == 2 ? spare : 0;
  return (pageMode ? 0 : leftMargin) + shift;
}

void Interpreter::State::Feed(int rows) {
  // Counts the rows asked for, even those the page has no room left for, so paperFed can run ahead
  // of the page's position.
  if (rows > 0) paperFed += static_cast<std::uint64_t>(rows);
  // The flag keeps this to one event per page; FinishPage clears it for the next.
  if (!page.Advance(rows) && !pageLimitReported) {
    pageLimitReported = true;
    Emit(PrinterEvent::Kind::kPageLimit, offset,
         "page longer than " + std::to_string(page.MaxLength()) + " rows: the rest is cut off");
  }
}

void Interpreter::State::ClearLine() {
  line.clear();
  // Items in line may point into lineBlocks, so both are emptied together.
  lineBlocks.clear();
  lineX = 0;
  lineHeight = 0;
}

void Interpreter::State::PrintLine(int feed) {
  if (pageMode) {
    PrintPageLine(feed);
    return;
  }
  if (line.empty()) {
    Feed(feed);
    return;
  }
  const int top = page.Position();
  const int left = AlignedX(lineX);
  for (const LineItem& item : line) {
    // Items stand on a common bottom edge: beside a 48-row item, a 24-row one starts 24 rows below
    // the top.
    const int y = top + lineHeight - item.block->height;
    page.Lay(*item.block, left + item.x, y);
    if (config.recordCells && item.character != 0) {
      // pagesDone is still the number of pages finished before this one, so cells on the first
      // page carry 0.
      cells.push_back(
          {pagesDone, left + item.x, y, item.block->width, item.block->height, item.character, item.twoByte});
    }
  }
  // ClearLine zeroes lineHeight, so the height is kept for the feed. The paper moves by at least
  // the tallest item, so a small or zero feed can't make the next line overprint this one.
  const int height = lineHeight;
  ClearLine();
  Feed(std::max(feed, height));
}

void Interpreter::State::PrintPendingLine() {
  if (!line.empty()) PrintLine(0);
}

void Interpreter::State::PrintBlock(const DotBlock& block) {
  if (pageMode) {
    PrintPageBlock(block);
    return;
  }
  // Text still waiting goes out first, so the block lands below it and not on the same rows.
  PrintPendingLine();
  page.Lay(block, AlignedX(block.width), page.Position());
  Feed(block.height);
}

void Interpreter::State::FinishPage() {
  if (pageMode && (page.HasInk() || pageBottom > 0 || !line.empty())) {
    // The stream ended before FF printed the area: a printer drops it too.
    Emit(PrinterEvent::Kind::kOther, offset, "page mode data never printed (no FF): discarded");
  }
  // PrintLine chooses its path by pageMode, so the mode is left before the pending line is
  // printed.
  LeavePageMode();
  PrintPendingLine();
  // Length counts blank feeds too, so a page without ink is still handed over; only one with
  // neither feed nor ink is skipped.
  if (page.Length() == 0) return;
  Page finished(config.widthDots, config.maxPageLength);
  // The state gets its fresh page, cleared flag and new count before the handler runs, so the
  // handler sees the next page already in place.
  std::swap(finished, page);
  pageLimitReported = false;
  ++pagesDone;
  if (self.pageHandler_) self.pageHandler_(std::move(finished));
}

void Interpreter::State::AddToLine(const DotBlock& block, char32_t character, bool twoByte) {
  // Wraps before the block that would not fit. On an empty line the block is taken whatever its
  // width, as wrapping again would gain nothing. The item stores only a pointer, so the block has
  // to outlive the line.
  if (lineX + block.width > AreaWidth() && !line.empty()) PrintLine(lineSpacing);
  line.push_back({lineX, &block, character, twoByte});
  lineX += block.width;
  lineHeight = std::max(lineHeight, block.height);
}

void Interpreter::State::AddOwnedToLine(DotBlock block) {
  // The same test as in AddToLine, made early on purpose: if the wrap came after the push,
  // ClearLine would destroy the block just stored.
  if (lineX + block.width > AreaWidth() && !line.empty()) PrintLine(lineSpacing);
  lineBlocks.push_back(std::move(block));
  AddToLine(lineBlocks.back());
}

Interpreter::State::GlyphStyle Interpreter::State::CurrentGlyphStyle(CellKind kind, char32_t codePoint) const {
  const bool two = kind == CellKind::kChinese;
  GlyphStyle g{};
  // The two ways of enlarging don't multiply; the larger wins, so gsWidth 3 with double width
  // gives 3. The clamp to 1..8 lets the value less one fit the three bits it gets in the key.
  g.wide = std::clamp(std::max(style.gsWidth, (two ? style.fsDoubleWidth : style.escDoubleWidth) ? 2 : 1), 1, 8);
  g.tall = std::clamp(std::max(style.gsHeight, (two ? style.fsDoubleHeight : style.escDoubleHeight) ? 2 : 1), 1, 8);
  g.underline = two ? style.chineseUnderline : style.underline;
  g.leftSpace = two ? style.chineseLeft : 0;
  g.rightSpace = two ? style.chineseRight : style.rightSpacing;
  // Packs whatever changes the drawn dots into 50 bits, each field shifted in by its own width. A
  // new style property that affects DrawStyled needs a field here, or glyphs of different looks
  // would share a cache entry.
  std::uint64_t key = codePoint & 0x1FFFFF;
  key = (key << 2) | static_cast<std::uint64_t>(kind);
  key = (key << 3) | static_cast<std::uint64_t>(g.wide - 1);
  key = (key << 3) | static_cast<std::uint64_t>(g.tall - 1);
  key = (key << 1) | (style.emphasis ? 1u : 0u);
  key = (key << 1) | (style.doubleStrike ? 1u : 0u);
  key = (key << 1) | (style.reverse ? 1u : 0u);
  key = (key << 2) | static_cast<std::uint64_t>(g.underline & 3);
  key = (key << 8) | static_cast<std::uint64_t>(g.leftSpace & 0xFF);
  key = (key << 8) | static_cast<std::uint64_t>(g.rightSpace & 0xFF);
  g.key = key;
  return g;
}

const DotBlock& Interpreter::State::StyledGlyph(CellKind kind, char32_t codePoint) {
  const GlyphStyle g = CurrentGlyphStyle(kind, codePoint);
  auto found = styledGlyphs.find(g.key);
  if (found != styledGlyphs.end()) return found->second;
  // Checked before the new glyph is drawn and stored, so the entry about to be returned isn't
  // swept away. The total may pass the budget by the last glyph added.
  if (styledGlyphBytes > kStyledGlyphBudget) ForgetStyledGlyphs();
  DotBlock drawn =
      DrawStyled(glyphs->Cell(kind, codePoint), g.wide, g.tall, g.underline, g.leftSpace, g.rightSpace);
  styledGlyphBytes += drawn.bits.size() + sizeof(DotBlock) + sizeof g.key;
  return styledGlyphs.emplace(g.key, std::move(drawn)).first->second;
}

const DotBlock* Interpreter::State::UserGlyph(std::uint8_t code) {
  if (!userCharactersOn) return nullptr;
  // Definitions are kept per font: the font number times 256 plus the code, so the same code can
  // have a different shape in each font.
  const auto defined = userCharacters.find(static_cast<int>(style.font) * 256 + code);
  if (defined == userCharacters.end()) return nullptr;
  const GlyphStyle g = CurrentGlyphStyle(style.font, code);
  // A separate map, since a user glyph and the built-in one for the same code have equal keys.
  // Both maps count towards the same byte budget.
  auto found = styledUserGlyphs.find(g.key);
  if (found == styledUserGlyphs.end()) {
    if (styledGlyphBytes > kStyledGlyphBudget) ForgetStyledGlyphs();
    DotBlock drawn = DrawStyled(defined->second, g.wide, g.tall, g.underline, g.leftSpace, g.rightSpace);
    styledGlyphBytes += drawn.bits.size() + sizeof(DotBlock) + sizeof g.key;
    found = styledUserGlyphs.emplace(g.key, std::move(drawn)).first;
  }
  return &found->second;
}

void Interpreter::State::ForgetStyledGlyphs() {
  // The waiting line points into the caches about to be cleared, so its glyphs are first copied
  // into lineBlocks and the items redirected. Those pointers rely on lineBlocks not moving its
  // elements as it grows.
  for (LineItem& item : line) {
    DotBlock copy = *item.block;
    lineBlocks.push_back(std::move(copy));
    item.block = &lineBlocks.back();
  }
  styledGlyphs.clear();
  styledUserGlyphs.clear();
  styledGlyphBytes = 0;
}

DotBlock Interpreter::State::DrawStyled(const DotBlock& cell, int wide, int tall, int underline,
                                        int leftSpace, int rightSpace) const {
  DotBlock glyph = cell;
  if (style.emphasis || style.doubleStrike) {
    // Reads from cell and writes to glyph, so added dots don't spread further: each dot gains at
    // most one neighbour to the right and one below. Set drops those that fall outside the cell.
    for (int y = cell.height - 1; y >= 0; --y) {
      for (int x = cell.width - 1; x >= 0; --x) {
        if (!cell.Dot(x, y)) continue;
        if (style.emphasis) glyph.Set(x + 1, y);
        if (style.doubleStrike) glyph.Set(x, y + 1);
      }
    }
  }
  // Thickening comes before scaling, so the extra stroke grows with the glyph. The spaces scale
  // across as well: 24 dots at wide 2 with spaces 2 and 3 give 4 + 48 + 6 = 58.
  const DotBlock scaled = Scaled(glyph, wide, tall);
  const int left = leftSpace * wide;
  DotBlock out(left + scaled.width + rightSpace * wide, scaled.height);
  for (int y = 0; y < scaled.height; ++y) OrBits(out.Row(y), out.width, scaled.Row(y), scaled.width, left);
  // Drawn after scaling, so its thickness stays in printer dots, and across the full width, so it
  // joins up through the spaces.
  if (underline > 0) out.FillRect(0, out.height - underline, out.width, underline);
  // Comes last, so spaces and underline are inverted too. Bits past the width stay clear.
  if (style.reverse) {
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        std::uint8_t& b = out.Row(y)[x >> 3];
        b = static_cast<std::uint8_t>(b ^ (0x80 >> (x & 7)));
      }
    }
  }
  return out;
}

std::size_t Interpreter::State::Text(std::size_t at, const std::uint8_t* p, std::size_t n, bool atEnd) {
  std::size_t i = 0;
  std::string shown;
  while (i < n && p[i] >= 0x20) {
    const std::uint8_t b = p[i];
    if (chinese && IsGbkLead(b)) {
      // A lead byte at the end of the data waits for its partner in a later call. With atEnd set,
      // or when the next byte is no valid trail, it is decoded as a single byte instead.
      if (i + 1 >= n && !atEnd) break;
      if (i + 1 < n && IsGbkTrail(p[i + 1])) {
        const char32_t c = decoder.TwoByte(b, p[i + 1]);
        AddToLine(StyledGlyph(CellKind::kChinese, c), c, true);
        if (config.explain) AppendUtf8(shown, c);
        i += 2;
        continue;
      }
    }
    const char32_t c = b < 0x80 ? static_cast<char32_t>(b) : decoder.OneByte(codeTable, b);
    const DotBlock* user = b < 0x80 ? UserGlyph(b) : nullptr;
    AddToLine(user != nullptr ? *user : StyledGlyph(style.font, c), c, false);
    if (config.explain) AppendUtf8(shown, c);
    ++i;
  }
  if (i == 0) return kNeedMore;
  if (config.explain) Note(at, "text", "\"" + shown + "\"");
  return i;
}

void Interpreter::State::NextTab() {
  for (int stop : tabStops) {
    // Takes the first stop strictly beyond lineX, so the stops must be in ascending order. At 96
    // with stops 96 and 192 it moves to 192; a stop outside the area leaves the position as it is.
    if (stop > lineX) {
      if (stop <= AreaWidth()) lineX = stop;
      return;
    }
  }
}

}  // namespace vprinter
