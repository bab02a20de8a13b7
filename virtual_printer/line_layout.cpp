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

int Interpreter::State::AreaWidth() const {
  return std::max(0, std::min(printWidth, page.Width() - leftMargin));
}

int Interpreter::State::AlignedX(int width) const {
  const int spare = std::max(0, AreaWidth() - width);
  const int shift = align == 1 ? spare / 2 : align == 2 ? spare : 0;
  return leftMargin + shift;
}

void Interpreter::State::Feed(int rows) {
  if (rows > 0) paperFed += static_cast<std::uint64_t>(rows);
  if (!page.Advance(rows) && !pageLimitReported) {
    pageLimitReported = true;
    Emit(PrinterEvent::Kind::kPageLimit, offset,
         "page longer than " + std::to_string(page.MaxLength()) + " rows: the rest is cut off");
  }
}

void Interpreter::State::ClearLine() {
  line.clear();
  lineBlocks.clear();
  lineX = 0;
  lineHeight = 0;
}

void Interpreter::State::PrintLine(int feed) {
  if (line.empty()) {
    Feed(feed);
    return;
  }
  const int top = page.Position();
  const int left = AlignedX(lineX);
  for (const LineItem& item : line) {
    const int y = top + lineHeight - item.block->height;
    page.Lay(*item.block, left + item.x, y);
    if (config.recordCells && item.character != 0) {
      cells.push_back(
          {pagesDone, left + item.x, y, item.block->width, item.block->height, item.character, item.twoByte});
    }
  }
  const int height = lineHeight;
  ClearLine();
  Feed(std::max(feed, height));
}

void Interpreter::State::PrintPendingLine() {
  if (!line.empty()) PrintLine(0);
}

void Interpreter::State::PrintBlock(const DotBlock& block) {
  PrintPendingLine();
  page.Lay(block, AlignedX(block.width), page.Position());
  Feed(block.height);
}

void Interpreter::State::FinishPage() {
  PrintPendingLine();
  if (page.Length() == 0) return;
  Page finished(config.widthDots, config.maxPageLength);
  std::swap(finished, page);
  pageLimitReported = false;
  ++pagesDone;
  if (self.pageHandler_) self.pageHandler_(std::move(finished));
}

void Interpreter::State::AddToLine(const DotBlock& block, char32_t character, bool twoByte) {
  if (lineX + block.width > AreaWidth() && !line.empty()) PrintLine(lineSpacing);
  line.push_back({lineX, &block, character, twoByte});
  lineX += block.width;
  lineHeight = std::max(lineHeight, block.height);
}

void Interpreter::State::AddOwnedToLine(DotBlock block) {
  if (lineX + block.width > AreaWidth() && !line.empty()) PrintLine(lineSpacing);
  lineBlocks.push_back(std::move(block));
  AddToLine(lineBlocks.back());
}

const DotBlock& Interpreter::State::StyledGlyph(CellKind kind, char32_t codePoint) {
  const bool two = kind == CellKind::kChinese;
  const int wide =
      std::clamp(std::max(style.gsWidth, (two ? style.fsDoubleWidth : style.escDoubleWidth) ? 2 : 1), 1, 8);
  const int tall = std::clamp(
      std::max(style.gsHeight, (two ? style.fsDoubleHeight : style.escDoubleHeight) ? 2 : 1), 1, 8);
  const int underline = two ? style.chineseUnderline : style.underline;
  const int leftSpace = two ? style.chineseLeft : 0;
  const int rightSpace = two ? style.chineseRight : style.rightSpacing;
  std::uint64_t key = codePoint & 0x1FFFFF;
  key = (key << 2) | static_cast<std::uint64_t>(kind);
  key = (key << 3) | static_cast<std::uint64_t>(wide - 1);
  key = (key << 3) | static_cast<std::uint64_t>(tall - 1);
  key = (key << 1) | (style.emphasis ? 1u : 0u);
  key = (key << 1) | (style.doubleStrike ? 1u : 0u);
  key = (key << 1) | (style.reverse ? 1u : 0u);
  key = (key << 2) | static_cast<std::uint64_t>(underline & 3);
  key = (key << 8) | static_cast<std::uint64_t>(leftSpace & 0xFF);
  key = (key << 8) | static_cast<std::uint64_t>(rightSpace & 0xFF);
  auto found = styledGlyphs.find(key);
  if (found != styledGlyphs.end()) return found->second;
  if (styledGlyphBytes > kStyledGlyphBudget) ForgetStyledGlyphs();
  DotBlock drawn = DrawStyled(glyphs->Cell(kind, codePoint), wide, tall, underline, leftSpace, rightSpace);
  styledGlyphBytes += drawn.bits.size() + sizeof(DotBlock) + sizeof key;
  return styledGlyphs.emplace(key, std::move(drawn)).first->second;
}

void Interpreter::State::ForgetStyledGlyphs() {
  for (LineItem& item : line) {
    DotBlock copy = *item.block;
    lineBlocks.push_back(std::move(copy));
    item.block = &lineBlocks.back();
  }
  styledGlyphs.clear();
  styledGlyphBytes = 0;
}

DotBlock Interpreter::State::DrawStyled(const DotBlock& cell, int wide, int tall, int underline,
                                        int leftSpace, int rightSpace) const {
  DotBlock glyph = cell;
  if (style.emphasis || style.doubleStrike) {
    for (int y = cell.height - 1; y >= 0; --y) {
      for (int x = cell.width - 1; x >= 0; --x) {
        if (!cell.Dot(x, y)) continue;
        if (style.emphasis) glyph.Set(x + 1, y);
        if (style.doubleStrike) glyph.Set(x, y + 1);
      }
    }
  }
  const DotBlock scaled = Scaled(glyph, wide, tall);
  const int left = leftSpace * wide;
  DotBlock out(left + scaled.width + rightSpace * wide, scaled.height);
  for (int y = 0; y < scaled.height; ++y) OrBits(out.Row(y), out.width, scaled.Row(y), scaled.width, left);
  if (underline > 0) out.FillRect(0, out.height - underline, out.width, underline);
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
    AddToLine(StyledGlyph(style.font, c), c, false);
    if (config.explain) AppendUtf8(shown, c);
    ++i;
  }
  if (i == 0) return kNeedMore;
  if (config.explain) Note(at, "text", "\"" + shown + "\"");
  return i;
}

void Interpreter::State::NextTab() {
  for (int stop : tabStops) {
    if (stop > lineX) {
      if (stop <= AreaWidth()) lineX = stop;
      return;
    }
  }
}

}  // namespace vprinter
