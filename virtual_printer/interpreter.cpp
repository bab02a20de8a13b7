// The interpreter: splits the stream into commands, keeps the printer's
// modes, and lays text, pictures and codes onto the page.
//
// Each command is handled by one function that first checks that all of its
// bytes are there (returning kNeedMore otherwise, so a command split between
// two pieces of input waits for the rest) and then returns how many bytes it
// took. Unknown commands take their prefix and command byte; malformed ones
// take their fixed part; both are reported with their offset.
#include "interpreter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "codes.h"
#include "glyphs.h"
#include "text_decoding.h"

namespace vprinter {

namespace {

constexpr std::uint8_t kHt = 0x09, kLf = 0x0A, kFf = 0x0C, kCr = 0x0D, kDle = 0x10, kCan = 0x18,
                       kEsc = 0x1B, kFs = 0x1C, kGs = 0x1D;
constexpr std::size_t kNeedMore = 0;

int U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

std::string Hex2(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Most mode commands take 0/1 or the digits '0'/'1'.
bool OnOff(std::uint8_t n) { return (n & 1) != 0; }

// 0..2 or '0'..'2': the form of ESC a and ESC - values.
int SmallChoice(std::uint8_t n) { return n >= '0' ? n - '0' : n; }

const char* AlignName(int a) { return a == 1 ? "centre" : a == 2 ? "right" : "left"; }

const char* ScaleName(int m) {
  switch (m) {
    case 1: return "double width";
    case 2: return "double height";
    case 3: return "quadruple";
    default: return "normal";
  }
}

struct TextStyle {
  CellKind font = CellKind::kFontA;
  int gsWidth = 1, gsHeight = 1;             // GS !
  bool escDoubleWidth = false, escDoubleHeight = false;  // ESC !
  bool fsDoubleWidth = false, fsDoubleHeight = false;    // FS !
  bool emphasis = false, doubleStrike = false, reverse = false;
  int underline = 0, chineseUnderline = 0;   // dots: 0, 1 or 2
  int rightSpacing = 0;                      // ESC SP
  int chineseLeft = 0, chineseRight = 0;     // FS S
};

// A glyph, picture column or other block waiting in the line buffer.
struct LineItem {
  int x;
  const DotBlock* block;
  char32_t character;  // 0 for a picture
  bool twoByte;
};

// Column-major dots (FS q, GS *): `columns` columns of `byteRows` bytes, bit 7
// of byte k the top of rows 8k..8k+7.
DotBlock FromColumns(const std::uint8_t* data, int columns, int byteRows) {
  DotBlock block(columns, byteRows * 8);
  for (int x = 0; x < columns; ++x) {
    for (int k = 0; k < byteRows; ++k) {
      const std::uint8_t b = data[static_cast<std::size_t>(x) * byteRows + k];
      if (b == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if ((b >> (7 - bit)) & 1) block.Set(x, k * 8 + bit);
      }
    }
  }
  return block;
}

}  // namespace

struct Interpreter::State {
  State(const PrinterConfig& c, std::shared_ptr<GlyphCells> g, Interpreter& owner)
      : config(c), glyphs(std::move(g)), self(owner), page(c.widthDots, c.maxPageLength) {
    Reset();
  }

  const PrinterConfig& config;
  std::shared_ptr<GlyphCells> glyphs;
  Interpreter& self;
  TextDecoder decoder;
  std::unordered_map<std::uint64_t, DotBlock> styledGlyphs;
  Page page;

  std::vector<std::uint8_t> pending;
  std::size_t pendingStart = 0;
  std::size_t offset = 0;  // of the first byte not yet consumed
  std::vector<ExplainLine> explain;
  std::vector<PlacedCell> cells;
  std::size_t pagesDone = 0;
  bool pageLimitReported = false;

  // Modes that ESC @ returns to their defaults.
  TextStyle style;
  int align = 0;
  int leftMargin = 0;
  int printWidth = 0;
  int lineSpacing = 30;
  int codeTable = 0;
  bool chinese = true;
  std::vector<int> tabStops;  // dots from the start of the print area
  int barHeight = 162, barModule = 3, hriPosition = 0;
  CellKind hriFont = CellKind::kFontA;
  int qrModule = 3, qrLevel = 0;
  std::vector<std::uint8_t> qrData;
  Pdf417Options pdf;
  int pdfModule = 3, pdfRowHeight = 3, pdfErrorRatio = 0;
  std::vector<std::uint8_t> pdfData;

  // Kept across ESC @ (stored in the printer).
  std::vector<DotBlock> nvImages;
  DotBlock downloadedImage;

  // The line buffer.
  std::vector<LineItem> line;
  std::deque<DotBlock> lineBlocks;  // blocks the line owns (ESC * columns)
  int lineX = 0;
  int lineHeight = 0;

  void Reset() {
    style = TextStyle{};
    align = 0;
    leftMargin = 0;
    printWidth = config.widthDots;
    lineSpacing = config.lineSpacing;
    codeTable = 0;
    chinese = config.chineseMode;
    tabStops.clear();
    for (int i = 1; i <= 32; ++i) tabStops.push_back(i * 8 * CellWidth(CellKind::kFontA));
    barHeight = 162;
    barModule = 3;
    hriPosition = 0;
    hriFont = CellKind::kFontA;
    qrModule = 3;
    qrLevel = 0;
    pdf = Pdf417Options{};
    pdfModule = 3;
    pdfRowHeight = 3;
    pdfErrorRatio = 0;
    ClearLine();
  }

  // ---- reporting ----------------------------------------------------------

  void Emit(PrinterEvent::Kind kind, std::size_t at, std::string detail, int value = 0, int value2 = 0) {
    if (self.eventHandler_) self.eventHandler_(PrinterEvent{kind, at, std::move(detail), value, value2});
  }

  void Note(std::size_t at, std::string name, std::string meaning) {
    if (config.explain) explain.push_back({at, std::move(name), std::move(meaning)});
  }

  // Reports and notes an unknown command of `length` bytes.
  std::size_t Unknown(std::size_t at, const std::uint8_t* p, std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += (i ? " " : "") + Hex2(p[i]);
    Emit(PrinterEvent::Kind::kUnknown, at, "unknown command " + bytes);
    Note(at, bytes, "unknown command, skipped");
    return length;
  }

  std::size_t Malformed(std::size_t at, const std::string& name, const std::string& why,
                        std::size_t length) {
    Emit(PrinterEvent::Kind::kMalformed, at, name + ": " + why);
    Note(at, name, why + ", skipped");
    return length;
  }

  // ---- the page -------------------------------------------------------------

  int AreaWidth() const {
    return std::max(0, std::min(printWidth, page.Width() - leftMargin));
  }

  int AlignedX(int width) const {
    const int spare = std::max(0, AreaWidth() - width);
    const int shift = align == 1 ? spare / 2 : align == 2 ? spare : 0;
    return leftMargin + shift;
  }

  void Feed(int rows) {
    if (!page.Advance(rows) && !pageLimitReported) {
      pageLimitReported = true;
      Emit(PrinterEvent::Kind::kPageLimit, offset,
           "page longer than " + std::to_string(page.MaxLength()) + " rows: the rest is cut off");
    }
  }

  void ClearLine() {
    line.clear();
    lineBlocks.clear();
    lineX = 0;
    lineHeight = 0;
  }

  // Prints the line buffer on the baseline and moves the paper on by `feed`
  // rows, or by the line's height when that is more.
  void PrintLine(int feed) {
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
        cells.push_back({pagesDone, left + item.x, y, item.block->width, item.block->height, item.character,
                         item.twoByte});
      }
    }
    const int height = lineHeight;
    ClearLine();
    Feed(std::max(feed, height));
  }

  // Text waiting without a line feed is printed before anything that is not
  // text (a picture, a code, a cut) so nothing sent is lost.
  void PrintPendingLine() {
    if (!line.empty()) PrintLine(0);
  }

  void PrintBlock(const DotBlock& block) {
    PrintPendingLine();
    page.Lay(block, AlignedX(block.width), page.Position());
    Feed(block.height);
  }

  void FinishPage() {
    PrintPendingLine();
    if (page.Length() == 0) return;
    Page finished(config.widthDots, config.maxPageLength);
    std::swap(finished, page);
    pageLimitReported = false;
    ++pagesDone;
    if (self.pageHandler_) self.pageHandler_(std::move(finished));
  }

  void AddToLine(const DotBlock& block, char32_t character = 0, bool twoByte = false) {
    if (lineX + block.width > AreaWidth() && !line.empty()) PrintLine(lineSpacing);
    line.push_back({lineX, &block, character, twoByte});
    lineX += block.width;
    lineHeight = std::max(lineHeight, block.height);
  }

  // A block the line keeps itself. The line is wrapped first: wrapping
  // clears the line's blocks, this one included if it were already there.
  void AddOwnedToLine(DotBlock block) {
    if (lineX + block.width > AreaWidth() && !line.empty()) PrintLine(lineSpacing);
    lineBlocks.push_back(std::move(block));
    AddToLine(lineBlocks.back());
  }

  // ---- text -----------------------------------------------------------------

  const DotBlock& StyledGlyph(CellKind kind, char32_t codePoint) {
    const bool two = kind == CellKind::kChinese;
    const int wide = std::clamp(std::max(style.gsWidth, (two ? style.fsDoubleWidth : style.escDoubleWidth) ? 2 : 1), 1, 8);
    const int tall = std::clamp(std::max(style.gsHeight, (two ? style.fsDoubleHeight : style.escDoubleHeight) ? 2 : 1), 1, 8);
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
    DotBlock drawn = DrawStyled(glyphs->Cell(kind, codePoint), wide, tall, underline, leftSpace, rightSpace);
    return styledGlyphs.emplace(key, std::move(drawn)).first->second;
  }

  // Emphasis thickens strokes one dot to the right, double strike one dot
  // down (the head cannot strike twice, so the second pass lands below);
  // both before scaling, as the printer's character generator does.
  DotBlock DrawStyled(const DotBlock& cell, int wide, int tall, int underline, int leftSpace,
                      int rightSpace) const {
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

  // A run of printable bytes; in Chinese mode a lead byte whose trail has
  // not arrived yet waits for it.
  std::size_t Text(std::size_t at, const std::uint8_t* p, std::size_t n, bool atEnd) {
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

  void NextTab() {
    for (int stop : tabStops) {
      if (stop > lineX) {
        if (stop <= AreaWidth()) lineX = stop;
        return;
      }
    }
  }

  // ---- dispatch -------------------------------------------------------------

  std::size_t Step(std::size_t at, const std::uint8_t* p, std::size_t n, bool atEnd) {
    const std::uint8_t b = p[0];
    if (b >= 0x20) return Text(at, p, n, atEnd);
    switch (b) {
      case kLf:
        Note(at, "LF", "print the line and feed " + std::to_string(lineSpacing) + " dots");
        PrintLine(lineSpacing);
        return 1;
      case kCr:
        Note(at, "CR", "carriage return (the line is printed by LF)");
        return 1;
      case kHt:
        Note(at, "HT", "next tab stop");
        NextTab();
        return 1;
      case kFf:
        Note(at, "FF", "print the line");
        PrintPendingLine();
        return 1;
      case kCan:
        Note(at, "CAN", "cancel (no page mode data)");
        return 1;
      case kDle: return n < 2 ? kNeedMore : Dle(at, p, n);
      case kEsc: return n < 2 ? kNeedMore : Esc(at, p, n);
      case kFs: return n < 2 ? kNeedMore : Fs(at, p, n);
      case kGs: return n < 2 ? kNeedMore : Gs(at, p, n);
      default:
        Note(at, Hex2(b), "control character, ignored");
        return 1;
    }
  }

  std::size_t Dle(std::size_t at, const std::uint8_t* p, std::size_t n) {
    switch (p[1]) {
      case 0x04:
        if (n < 3) return kNeedMore;
        Note(at, "DLE EOT", "real-time status request " + std::to_string(p[2]));
        Emit(PrinterEvent::Kind::kStatusRequest, at, "status " + std::to_string(p[2]), p[2]);
        return 3;
      case 0x05:
        if (n < 3) return kNeedMore;
        Note(at, "DLE ENQ", "real-time request " + std::to_string(p[2]));
        Emit(PrinterEvent::Kind::kOther, at, "real-time request " + std::to_string(p[2]), p[2]);
        return 3;
      case 0x14: {
        if (n < 3) return kNeedMore;
        const int fn = p[2];
        const std::size_t length = fn == 8 ? 10 : (fn == 1 || fn == 2) ? 5 : 4;
        if (n < length) return kNeedMore;
        if (fn == 1) {
          const std::string detail = "pulse on pin " + std::to_string(p[3] & 1 ? 5 : 2) + " for " +
                                     std::to_string(p[4] * 100) + " ms";
          Note(at, "DLE DC4 1", "drawer " + detail);
          Emit(PrinterEvent::Kind::kDrawerPulse, at, detail, p[3] & 1, p[4] * 100);
        } else {
          Note(at, "DLE DC4 " + std::to_string(fn), "real-time command " + std::to_string(fn));
          Emit(PrinterEvent::Kind::kOther, at, "real-time command DLE DC4 " + std::to_string(fn), fn);
        }
        return length;
      }
      default: return Unknown(at, p, 2);
    }
  }

  // A command of fixed length whose only effect is its note.
  std::size_t Fixed(std::size_t at, std::size_t n, std::size_t length, std::string name, std::string meaning) {
    if (n < length) return kNeedMore;
    Note(at, std::move(name), std::move(meaning));
    return length;
  }

  std::size_t Esc(std::size_t at, const std::uint8_t* p, std::size_t n) {
    const std::uint8_t c = p[1];
    const auto needs = [&](std::size_t length) { return n < length; };
    switch (c) {
      case '@':
        Note(at, "ESC @", "initialise: modes back to their defaults, line buffer cleared");
        Reset();
        return 2;
      case '!': {
        if (needs(3)) return kNeedMore;
        const std::uint8_t m = p[2];
        style.font = (m & 1) ? CellKind::kFontB : CellKind::kFontA;
        style.emphasis = (m & 0x08) != 0;
        style.escDoubleHeight = (m & 0x10) != 0;
        style.escDoubleWidth = (m & 0x20) != 0;
        style.underline = (m & 0x80) ? 1 : 0;
        Note(at, "ESC !", "print mode 0x" + Hex2(m));
        return 3;
      }
      case ' ':
        if (needs(3)) return kNeedMore;
        style.rightSpacing = p[2];
        Note(at, "ESC SP", "right spacing " + std::to_string(p[2]) + " dots");
        return 3;
      case 'E':
        if (needs(3)) return kNeedMore;
        style.emphasis = OnOff(p[2]);
        Note(at, "ESC E", style.emphasis ? "emphasis on" : "emphasis off");
        return 3;
      case 'G':
        if (needs(3)) return kNeedMore;
        style.doubleStrike = OnOff(p[2]);
        Note(at, "ESC G", style.doubleStrike ? "double strike on" : "double strike off");
        return 3;
      case '-': {
        if (needs(3)) return kNeedMore;
        const int u = SmallChoice(p[2]);
        if (u > 2) return Malformed(at, "ESC -", "underline " + std::to_string(p[2]), 3);
        style.underline = u;
        Note(at, "ESC -", "underline " + std::to_string(u) + " dots");
        return 3;
      }
      case 'M': {
        if (needs(3)) return kNeedMore;
        const int f = SmallChoice(p[2]);
        style.font = f == 1 ? CellKind::kFontB : CellKind::kFontA;
        Note(at, "ESC M", f == 1 ? "font B 9×17" : "font A 12×24");
        return 3;
      }
      case 'a': {
        if (needs(3)) return kNeedMore;
        const int a = SmallChoice(p[2]);
        if (a > 2) return Malformed(at, "ESC a", "justification " + std::to_string(p[2]), 3);
        align = a;
        Note(at, "ESC a", std::string("justify ") + AlignName(a));
        return 3;
      }
      case '$': {
        if (needs(4)) return kNeedMore;
        lineX = std::min(U16(p + 2), AreaWidth());
        Note(at, "ESC $", "absolute position " + std::to_string(U16(p + 2)) + " dots");
        return 4;
      }
      case '\\': {
        if (needs(4)) return kNeedMore;
        const int move = static_cast<std::int16_t>(U16(p + 2));
        lineX = std::clamp(lineX + move, 0, AreaWidth());
        Note(at, "ESC \\", "relative position " + std::to_string(move) + " dots");
        return 4;
      }
      case '2':
        lineSpacing = config.lineSpacing;
        Note(at, "ESC 2", "default line spacing " + std::to_string(lineSpacing) + " dots");
        return 2;
      case '3':
        if (needs(3)) return kNeedMore;
        lineSpacing = p[2];
        Note(at, "ESC 3", "line spacing " + std::to_string(p[2]) + " dots");
        return 3;
      case 'J':
        if (needs(3)) return kNeedMore;
        Note(at, "ESC J", "print and feed " + std::to_string(p[2]) + " dots");
        PrintLine(p[2]);
        return 3;
      case 'd':
        if (needs(3)) return kNeedMore;
        Note(at, "ESC d", "print and feed " + std::to_string(p[2]) + " lines");
        PrintLine(p[2] * lineSpacing);
        return 3;
      case 'D': return TabStops(at, p, n);
      case 't': {
        if (needs(3)) return kNeedMore;
        const std::string name = CodePageName(p[2]);
        if (name.empty()) return Malformed(at, "ESC t", "no character table " + std::to_string(p[2]), 3);
        codeTable = p[2];
        Note(at, "ESC t", "character table " + std::to_string(p[2]) + " (" + name + ")");
        return 3;
      }
      case '*': return ColumnImage(at, p, n);
      case 'p': {
        if (needs(5)) return kNeedMore;
        const int pin = (p[2] & 1) ? 5 : 2;
        const std::string detail = "pulse on pin " + std::to_string(pin) + ": on " + std::to_string(p[3] * 2) +
                                   " ms, off " + std::to_string(p[4] * 2) + " ms";
        Note(at, "ESC p", "drawer " + detail);
        Emit(PrinterEvent::Kind::kDrawerPulse, at, detail, pin, p[3] * 2);
        return 5;
      }
      case 'c': {
        if (needs(3)) return kNeedMore;
        if (p[2] == '3' || p[2] == '4' || p[2] == '5') {
          return Fixed(at, n, 4, std::string("ESC c ") + static_cast<char>(p[2]), "paper sensor or panel setting");
        }
        Note(at, "ESC c " + Hex2(p[2]), "restart");
        Emit(PrinterEvent::Kind::kOther, at, "restart", p[2]);
        return 3;
      }
      case 'N': {
        if (needs(4)) return kNeedMore;
        const std::string detail = "setting " + Hex2(p[2]) + " = " + Hex2(p[3]);
        Note(at, "ESC N", detail);
        Emit(PrinterEvent::Kind::kSetting, at, "ESC N " + detail, p[2], p[3]);
        return 4;
      }
      case 0xFD: return VendorSetting(at, p, n);
      case '&': return UserCharacters(at, p, n);
      case '%': return Fixed(at, n, 3, "ESC %", "user-defined characters on or off (not drawn)");
      case '?': return Fixed(at, n, 3, "ESC ?", "cancel a user-defined character");
      case '=': return Fixed(at, n, 3, "ESC =", "peripheral device select");
      case 'R': return Fixed(at, n, 3, "ESC R", "international character set (not applied)");
      case 'V': return Fixed(at, n, 3, "ESC V", "90° rotation (not applied)");
      case '{': return Fixed(at, n, 3, "ESC {", "upside-down printing (not applied)");
      case 'U': return Fixed(at, n, 3, "ESC U", "unidirectional printing");
      case 'K': return Fixed(at, n, 3, "ESC K", "reverse feed (not applied)");
      case 'e': return Fixed(at, n, 3, "ESC e", "reverse feed (not applied)");
      case 'r': return Fixed(at, n, 3, "ESC r", "print colour");
      case 'u': return Fixed(at, n, 3, "ESC u", "peripheral status request");
      case 'v': return Fixed(at, n, 2, "ESC v", "paper sensor status request");
      case 'T': return Fixed(at, n, 3, "ESC T", "page mode direction (no page mode)");
      case 'W': return Fixed(at, n, 10, "ESC W", "page mode area (no page mode)");
      case 'L': return Fixed(at, n, 2, "ESC L", "page mode (not supported: printing in standard mode)");
      case 'S': return Fixed(at, n, 2, "ESC S", "standard mode");
      case kFf: return Fixed(at, n, 2, "ESC FF", "page mode print (no page mode)");
      case 'i':
      case 'm':
        Note(at, std::string("ESC ") + static_cast<char>(c), "cut");
        FinishCut(at, c == 'i', 0);
        return 2;
      default: return Unknown(at, p, 2);
    }
  }

  std::size_t TabStops(std::size_t at, const std::uint8_t* p, std::size_t n) {
    std::vector<int> stops;
    const int pitch = CellWidth(style.font) + style.rightSpacing;
    std::size_t i = 2;
    int previous = 0;
    for (; i < n && p[i] != 0 && stops.size() < 32; ++i) {
      if (p[i] <= previous) break;  // positions must rise; the rest is text
      previous = p[i];
      stops.push_back(p[i] * pitch);
    }
    if (i >= n && stops.size() < 32 && (i == 2 || p[i - 1] != 0)) return kNeedMore;
    const bool endedByNul = i < n && p[i] == 0;
    tabStops = stops;
    Note(at, "ESC D", std::to_string(stops.size()) + " tab stops");
    return endedByNul ? i + 1 : i;
  }

  std::size_t VendorSetting(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 3) return kNeedMore;
    std::size_t length = 3;
    std::string detail = "density " + std::to_string(p[2]);
    if (p[2] == 0xFD) {
      length = 9;
      detail = "factory reset";
    } else if (p[2] == 0x15) {
      length = 4;
      if (n >= 4) detail = std::string("cut after reload ") + (p[3] ? "on" : "off");
    }
    if (n < length) return kNeedMore;
    Note(at, "ESC FD", detail);
    Emit(PrinterEvent::Kind::kSetting, at, "ESC FD " + detail, p[2]);
    return length;
  }

  std::size_t UserCharacters(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 5) return kNeedMore;
    const int y = p[2], first = p[3], last = p[4];
    if (y < 1 || y > 3 || first < 0x20 || last > 0x7E || first > last) {
      return Malformed(at, "ESC &", "bad character range", 5);
    }
    std::size_t i = 5;
    for (int c = first; c <= last; ++c) {
      if (i >= n) return kNeedMore;
      i += 1 + static_cast<std::size_t>(y) * p[i];
    }
    if (i > n) return kNeedMore;
    Note(at, "ESC &", "user-defined characters (kept, not drawn)");
    return i;
  }

  // ESC * m nL nH: one line of column dots that goes into the line buffer.
  std::size_t ColumnImage(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 5) return kNeedMore;
    const int m = p[2];
    const int columns = U16(p + 3);
    const bool tall = m == 32 || m == 33;
    if (m != 0 && m != 1 && !tall) return Malformed(at, "ESC *", "mode " + std::to_string(m), 5);
    const int byteRows = tall ? 3 : 1;
    const std::size_t length = 5 + static_cast<std::size_t>(columns) * byteRows;
    if (n < length) return kNeedMore;
    DotBlock block = FromColumns(p + 5, columns, byteRows);
    // Single density doubles each column; the 8-dot modes are three times
    // as tall, as the head is three times finer than their rows.
    const int wide = (m == 0 || m == 32) ? 2 : 1;
    const int tallness = tall ? 1 : 3;
    AddOwnedToLine(Scaled(block, wide, tallness));
    Note(at, "ESC *", "bit image " + std::to_string(columns) + " columns, " + std::to_string(byteRows * 8) +
                          "-dot " + ((m & 1) ? "double" : "single") + " density");
    return length;
  }

  std::size_t Fs(std::size_t at, const std::uint8_t* p, std::size_t n) {
    const std::uint8_t c = p[1];
    switch (c) {
      case '&':
        chinese = true;
        Note(at, "FS &", "Chinese character mode (GBK)");
        return 2;
      case '.':
        chinese = false;
        Note(at, "FS .", "leave Chinese character mode");
        return 2;
      case '!': {
        if (n < 3) return kNeedMore;
        style.fsDoubleWidth = (p[2] & 0x04) != 0;
        style.fsDoubleHeight = (p[2] & 0x08) != 0;
        style.chineseUnderline = (p[2] & 0x80) ? 1 : 0;
        Note(at, "FS !", "Chinese print mode 0x" + Hex2(p[2]));
        return 3;
      }
      case '-': {
        if (n < 3) return kNeedMore;
        const int u = SmallChoice(p[2]);
        if (u > 2) return Malformed(at, "FS -", "underline " + std::to_string(p[2]), 3);
        style.chineseUnderline = u;
        Note(at, "FS -", "Chinese underline " + std::to_string(u) + " dots");
        return 3;
      }
      case 'S':
        if (n < 4) return kNeedMore;
        style.chineseLeft = p[2];
        style.chineseRight = p[3];
        Note(at, "FS S", "Chinese spacing left " + std::to_string(p[2]) + ", right " + std::to_string(p[3]));
        return 4;
      case 'W':
        if (n < 3) return kNeedMore;
        style.fsDoubleWidth = style.fsDoubleHeight = OnOff(p[2]);
        Note(at, "FS W", OnOff(p[2]) ? "Chinese quadruple size on" : "Chinese quadruple size off");
        return 3;
      case 'C': return Fixed(at, n, 3, "FS C", "Chinese code system (GBK kept)");
      case '2': return Fixed(at, n, 76, "FS 2", "user-defined Chinese character (kept, not drawn)");
      case 'q': return DefineNv(at, p, n);
      case 'p': return PrintNv(at, p, n);
      default: return Unknown(at, p, 2);
    }
  }

  std::size_t DefineNv(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 3) return kNeedMore;
    const int count = p[2];
    std::size_t i = 3;
    std::vector<DotBlock> images;
    std::string sizes;
    for (int k = 0; k < count; ++k) {
      if (n < i + 4) return kNeedMore;
      const int xBytes = U16(p + i), yBytes = U16(p + i + 2);
      const std::size_t data = static_cast<std::size_t>(xBytes) * yBytes * 8;
      if (n < i + 4 + data) return kNeedMore;
      images.push_back(FromColumns(p + i + 4, xBytes * 8, yBytes));
      sizes += (k ? ", " : "") + std::to_string(xBytes * 8) + "×" + std::to_string(yBytes * 8);
      i += 4 + data;
    }
    nvImages = std::move(images);
    Note(at, "FS q", "define " + std::to_string(count) + " NV bit image(s) " + sizes);
    Emit(PrinterEvent::Kind::kSetting, at, "NV bit images defined: " + std::to_string(count), count);
    return i;
  }

  std::size_t PrintNv(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 4) return kNeedMore;
    const int number = p[2];
    const int mode = p[3] >= '0' ? p[3] - '0' : p[3];
    if (number < 1 || number > static_cast<int>(nvImages.size())) {
      return Malformed(at, "FS p", "no NV bit image " + std::to_string(number), 4);
    }
    if (mode > 3) return Malformed(at, "FS p", "mode " + std::to_string(p[3]), 4);
    const DotBlock& image = nvImages[static_cast<std::size_t>(number - 1)];
    PrintBlock(Scaled(image, (mode & 1) ? 2 : 1, (mode & 2) ? 2 : 1));
    Note(at, "FS p", "print NV bit image " + std::to_string(number) + ", " + ScaleName(mode));
    return 4;
  }

  std::size_t Gs(std::size_t at, const std::uint8_t* p, std::size_t n) {
    const std::uint8_t c = p[1];
    switch (c) {
      case '!': {
        if (n < 3) return kNeedMore;
        const int w = ((p[2] >> 4) & 0x0F) + 1, h = (p[2] & 0x0F) + 1;
        if (w > 8 || h > 8) return Malformed(at, "GS !", "size 0x" + Hex2(p[2]), 3);
        style.gsWidth = w;
        style.gsHeight = h;
        Note(at, "GS !", "character size ×" + std::to_string(w) + " wide, ×" + std::to_string(h) + " high");
        return 3;
      }
      case 'B':
        if (n < 3) return kNeedMore;
        style.reverse = OnOff(p[2]);
        Note(at, "GS B", style.reverse ? "reverse on" : "reverse off");
        return 3;
      case 'L':
        if (n < 4) return kNeedMore;
        leftMargin = std::min(U16(p + 2), page.Width());
        Note(at, "GS L", "left margin " + std::to_string(U16(p + 2)) + " dots");
        return 4;
      case 'W':
        if (n < 4) return kNeedMore;
        printWidth = U16(p + 2);
        Note(at, "GS W", "print area width " + std::to_string(printWidth) + " dots");
        return 4;
      case '$': return Fixed(at, n, 4, "GS $", "page mode vertical position (no page mode)");
      case '\\': return Fixed(at, n, 4, "GS \\", "page mode vertical move (no page mode)");
      case 'P': return Fixed(at, n, 4, "GS P", "motion units (one dot kept)");
      case 'T': return Fixed(at, n, 3, "GS T", "print position to the line start");
      case 'a': return Fixed(at, n, 3, "GS a", "automatic status back");
      case 'b': return Fixed(at, n, 3, "GS b", "smoothing");
      case 'r': return Fixed(at, n, 3, "GS r", "status request");
      case ':': return Fixed(at, n, 2, "GS :", "macro definition");
      case '^': return Fixed(at, n, 5, "GS ^", "macro run");
      case 'h':
        if (n < 3) return kNeedMore;
        barHeight = std::max<int>(1, p[2]);
        Note(at, "GS h", "bar code height " + std::to_string(barHeight) + " dots");
        return 3;
      case 'w':
        if (n < 3) return kNeedMore;
        if (p[2] < 1 || p[2] > 6) return Malformed(at, "GS w", "module width " + std::to_string(p[2]), 3);
        barModule = p[2];
        Note(at, "GS w", "bar code module width " + std::to_string(barModule) + " dots");
        return 3;
      case 'H': {
        if (n < 3) return kNeedMore;
        const int h = p[2] >= '0' ? p[2] - '0' : p[2];
        if (h > 3) return Malformed(at, "GS H", "HRI position " + std::to_string(p[2]), 3);
        hriPosition = h;
        static const char* const kWhere[] = {"none", "above", "below", "above and below"};
        Note(at, "GS H", std::string("human-readable text ") + kWhere[h]);
        return 3;
      }
      case 'f':
        if (n < 3) return kNeedMore;
        hriFont = SmallChoice(p[2]) == 1 ? CellKind::kFontB : CellKind::kFontA;
        Note(at, "GS f", hriFont == CellKind::kFontB ? "HRI font B" : "HRI font A");
        return 3;
      case 'k': return Barcode(at, p, n);
      case 'v': return Raster(at, p, n);
      case 'V': return Cut(at, p, n);
      case kFf:
        Note(at, "GS FF", "feed to the next label");
        PrintPendingLine();
        Emit(PrinterEvent::Kind::kLabelFeed, at, "label feed");
        FinishPage();
        return 2;
      case 'I':
        if (n < 3) return kNeedMore;
        Note(at, "GS I", "printer identity request " + std::to_string(p[2]));
        Emit(PrinterEvent::Kind::kNameRequest, at, "identity request " + std::to_string(p[2]), p[2]);
        return 3;
      case '*': {
        if (n < 4) return kNeedMore;
        const std::size_t length = 4 + static_cast<std::size_t>(p[2]) * p[3] * 8;
        if (n < length) return kNeedMore;
        downloadedImage = FromColumns(p + 4, p[2] * 8, p[3]);
        Note(at, "GS *", "define downloaded bit image " + std::to_string(p[2] * 8) + "×" + std::to_string(p[3] * 8));
        return length;
      }
      case '/': {
        if (n < 3) return kNeedMore;
        const int mode = SmallChoice(p[2]);
        if (mode > 3) return Malformed(at, "GS /", "mode " + std::to_string(p[2]), 3);
        if (!downloadedImage.Empty()) PrintBlock(Scaled(downloadedImage, (mode & 1) + 1, (mode >> 1) + 1));
        Note(at, "GS /", std::string("print downloaded bit image, ") + ScaleName(mode));
        return 3;
      }
      case '(': return Extended(at, p, n);
      case '8': {
        if (n < 3) return kNeedMore;
        if (p[2] != 'L') return Unknown(at, p, 3);
        if (n < 7) return kNeedMore;
        const std::size_t body = static_cast<std::size_t>(p[3]) | (static_cast<std::size_t>(p[4]) << 8) |
                                 (static_cast<std::size_t>(p[5]) << 16) | (static_cast<std::size_t>(p[6]) << 24);
        return SkipBody(at, n, 7, body, "GS 8 L", "graphics data (not drawn)");
      }
      default: return Unknown(at, p, 2);
    }
  }

  // A command whose body is skipped without waiting for more than the input
  // holds at the end: huge declared lengths must not make the reader wait for
  // gigabytes, so the length is taken as declared and consumed as it comes.
  std::size_t SkipBody(std::size_t at, std::size_t n, std::size_t header, std::size_t body, const char* name,
                       const char* meaning) {
    if (n < header + body) return kNeedMore;
    Note(at, name, meaning);
    return header + body;
  }

  std::size_t Raster(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 3) return kNeedMore;
    if (p[2] != '0') return Unknown(at, p, 3);
    if (n < 8) return kNeedMore;
    const int mode = p[3] >= '0' ? p[3] - '0' : p[3];
    const int xBytes = U16(p + 4), rows = U16(p + 6);
    const std::size_t length = 8 + static_cast<std::size_t>(xBytes) * rows;
    if (mode > 3) return Malformed(at, "GS v 0", "mode " + std::to_string(p[3]), 8);
    if (n < length) return kNeedMore;
    Note(at, "GS v 0", "raster " + std::to_string(xBytes * 8) + "×" + std::to_string(rows) + " dots, " +
                           ScaleName(mode));
    if (xBytes * 8 > page.Width()) {
      Emit(PrinterEvent::Kind::kMalformed, at, "GS v 0: picture wider than the paper, cut off at the edge");
    }
    const std::uint8_t* rowsData = p + 8;
    PrintPendingLine();
    // Alignment sees the picture's full width; the page cuts off what lies
    // beyond its edge, so a picture wider than the paper costs no more
    // memory than the paper.
    const int x = AlignedX(xBytes * 8 * ((mode & 1) ? 2 : 1));
    if (mode == 0) {
      // The common case goes straight from the stream onto the page.
      const int top = page.Position();
      for (int y = 0; y < rows; ++y) page.LayRow(rowsData + static_cast<std::size_t>(y) * xBytes, xBytes * 8, x, top + y);
      Feed(rows);
    } else {
      const int keptBytes = std::min(xBytes, static_cast<int>(page.BytesPerRow()));
      DotBlock block(keptBytes * 8, rows);
      for (int y = 0; y < rows; ++y) {
        const std::uint8_t* src = rowsData + static_cast<std::size_t>(y) * xBytes;
        std::copy(src, src + keptBytes, block.Row(y));
      }
      const int wide = (mode & 1) ? 2 : 1, tall = (mode & 2) ? 2 : 1;
      page.Lay(Scaled(block, wide, tall), x, page.Position());
      Feed(rows * tall);
    }
    return length;
  }

  std::size_t Cut(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 3) return kNeedMore;
    const int m = p[2];
    int feed = 0;
    std::size_t length = 3;
    bool partial = false;
    switch (m) {
      case 0: case '0': partial = false; break;
      case 1: case '1': partial = true; break;
      case 65: case 66: case 97: case 98: case 103: case 104:
        if (n < 4) return kNeedMore;
        length = 4;
        feed = p[3];
        partial = (m & 1) == 0;
        break;
      default: return Malformed(at, "GS V", "cut mode " + std::to_string(m), 3);
    }
    Note(at, "GS V", std::string(partial ? "partial" : "full") + " cut" +
                         (feed ? " after feeding " + std::to_string(feed) + " dots" : ""));
    FinishCut(at, partial, feed);
    return length;
  }

  void FinishCut(std::size_t at, bool partial, int feed) {
    PrintPendingLine();
    Feed(feed);
    Emit(PrinterEvent::Kind::kCut, at, partial ? "partial" : "full", partial ? 1 : 0);
    FinishPage();
  }

  // ---- bar codes ------------------------------------------------------------

  std::size_t Barcode(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 3) return kNeedMore;
    const int m = p[2];
    std::vector<std::uint8_t> data;
    std::size_t length = 0;
    int system = -1;
    if (m <= 6) {
      system = m;
      const auto* end = std::find(p + 3, p + std::min<std::size_t>(n, 3 + 256), 0);
      if (end == p + std::min<std::size_t>(n, 3 + 256)) {
        if (n < 3 + 256) return kNeedMore;
        return Malformed(at, "GS k", "bar code data without its NUL", 3);
      }
      data.assign(p + 3, end);
      length = static_cast<std::size_t>(end - p) + 1;
    } else if (m >= 65 && m <= 79) {
      if (n < 4) return kNeedMore;
      length = 4 + static_cast<std::size_t>(p[3]);
      if (n < length) return kNeedMore;
      system = m - 65;
      data.assign(p + 4, p + length);
    } else {
      return Malformed(at, "GS k", "bar code system " + std::to_string(m), 3);
    }
    static const BarcodeSystem kSystems[] = {BarcodeSystem::kUpcA,   BarcodeSystem::kUpcE,    BarcodeSystem::kEan13,
                                             BarcodeSystem::kEan8,   BarcodeSystem::kCode39,  BarcodeSystem::kItf,
                                             BarcodeSystem::kCodabar, BarcodeSystem::kCode93, BarcodeSystem::kCode128};
    static const char* const kNames[] = {"UPC-A", "UPC-E", "EAN-13", "EAN-8", "CODE39",
                                         "ITF",   "CODABAR", "CODE93", "CODE128"};
    if (system > 8) return Malformed(at, "GS k", "bar code system " + std::to_string(m), length);
    const std::string name = kNames[system];
    const EncodedSymbol symbol = EncodeBarcode(kSystems[system], data);
    if (!symbol.Ok()) return Malformed(at, "GS k", name + " not printed: " + symbol.error, length);
    DotBlock bars = DrawSymbol(symbol, barModule, {barHeight});
    if (bars.width > AreaWidth()) return Malformed(at, "GS k", name + " wider than the print area", length);
    PrintBlock(WithHumanReadable(bars, symbol.humanReadable));
    Note(at, "GS k", name + " \"" + std::string(data.begin(), data.end()) + "\", module " +
                         std::to_string(barModule) + ", height " + std::to_string(barHeight));
    return length;
  }

  // The text under (or over) the bars, centred on them in the HRI font.
  DotBlock WithHumanReadable(const DotBlock& bars, const std::string& text) {
    if (hriPosition == 0 || text.empty()) return bars;
    const int cellW = CellWidth(hriFont), cellH = CellHeight(hriFont);
    const int textWidth = static_cast<int>(text.size()) * cellW;
    const int width = std::max(bars.width, textWidth);
    const bool above = hriPosition & 1, below = hriPosition & 2;
    const int barsTop = above ? cellH : 0;
    DotBlock out(width, bars.height + (above ? cellH : 0) + (below ? cellH : 0));
    const int barsLeft = (width - bars.width) / 2;
    for (int y = 0; y < bars.height; ++y) OrBits(out.Row(barsTop + y), out.width, bars.Row(y), bars.width, barsLeft);
    const int textLeft = (width - textWidth) / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const DotBlock& cell = glyphs->Cell(hriFont, static_cast<unsigned char>(text[i]));
      const int x = textLeft + static_cast<int>(i) * cellW;
      for (int y = 0; y < cell.height; ++y) {
        if (above) OrBits(out.Row(y), out.width, cell.Row(y), cell.width, x);
        if (below) OrBits(out.Row(barsTop + bars.height + y), out.width, cell.Row(y), cell.width, x);
      }
    }
    return out;
  }

  // ---- GS ( commands --------------------------------------------------------

  std::size_t Extended(std::size_t at, const std::uint8_t* p, std::size_t n) {
    if (n < 5) return kNeedMore;
    const std::uint8_t what = p[2];
    const std::size_t body = static_cast<std::size_t>(U16(p + 3));
    const std::size_t length = 5 + body;
    if (n < length) return kNeedMore;
    const std::uint8_t* b = p + 5;
    switch (what) {
      case 'k': return TwoDimensional(at, b, body, length);
      case 'A': {
        if (body == 2 && b[0] == 0 && b[1] == 6) {
          Note(at, "GS ( A", "firmware version request");
          Emit(PrinterEvent::Kind::kVersionRequest, at, "firmware version request");
        } else {
          Note(at, "GS ( A", "test print");
          Emit(PrinterEvent::Kind::kOther, at, "test print", body >= 2 ? b[1] : 0);
        }
        return length;
      }
      case 'B': {
        if (body != 2 || b[0] > 3) return Malformed(at, "GS ( B", "soft switch request of " + std::to_string(body) + " bytes", length);
        const int bank = b[0] & 1;
        if (b[0] >= 2) {
          Note(at, "GS ( B", "read soft switch bank " + std::to_string(bank));
          Emit(PrinterEvent::Kind::kSoftSwitchRead, at, "read bank " + std::to_string(bank), bank);
        } else {
          Note(at, "GS ( B", "write soft switch bank " + std::to_string(bank) + " = 0x" + Hex2(b[1]));
          Emit(PrinterEvent::Kind::kSoftSwitchWrite, at, "bank " + std::to_string(bank) + " = 0x" + Hex2(b[1]),
               bank, b[1]);
        }
        return length;
      }
      case 'E': {
        std::string detail = "user setting";
        if (body >= 1) detail += " function " + std::to_string(b[0]);
        if (body >= 1 && b[0] == 0x0B) {
          const auto* quote = std::find(b + 1, b + body, '"');
          std::string digits;
          for (const auto* q = quote + 1; q < b + body && *q != '"'; ++q) digits += static_cast<char>(*q);
          if (!digits.empty()) detail = "serial speed " + digits;
        }
        Note(at, "GS ( E", detail);
        Emit(PrinterEvent::Kind::kSetting, at, "GS ( E " + detail, body >= 1 ? b[0] : 0);
        return length;
      }
      case 'L': return SkipBody(at, n, 5, body, "GS ( L", "graphics data (not drawn)");
      default:
        Note(at, std::string("GS ( ") + static_cast<char>(what >= 0x20 && what < 0x7F ? what : '?'),
             std::to_string(body) + "-byte function (recorded)");
        Emit(PrinterEvent::Kind::kOther, at, "GS ( " + Hex2(what) + " function", what);
        return length;
    }
  }

  std::size_t TwoDimensional(std::size_t at, const std::uint8_t* b, std::size_t body, std::size_t length) {
    if (body < 2) return Malformed(at, "GS ( k", "too short", length);
    const int cn = b[0], fn = b[1];
    const std::uint8_t* arg = b + 2;
    const std::size_t args = body - 2;
    const auto argAt = [&](std::size_t i) -> int { return i < args ? arg[i] : -1; };
    if (cn == 49) {  // QR
      switch (fn) {
        case 65:
          Note(at, "GS ( k", std::string("QR model ") + (argAt(0) == 49 ? "1" : "2"));
          return length;
        case 67: {
          const int size = argAt(0);
          if (size < 1 || size > 16) return Malformed(at, "GS ( k", "QR module size " + std::to_string(size), length);
          qrModule = size;
          Note(at, "GS ( k", "QR module size " + std::to_string(size) + " dots");
          return length;
        }
        case 69: {
          const int level = argAt(0) - 48;
          if (level < 0 || level > 3) return Malformed(at, "GS ( k", "QR error level", length);
          qrLevel = level;
          Note(at, "GS ( k", std::string("QR error correction ") + "LMQH"[level]);
          return length;
        }
        case 80:
          if (args < 1) return Malformed(at, "GS ( k", "QR store without data", length);
          qrData.assign(arg + 1, arg + args);
          Note(at, "GS ( k", "QR store " + std::to_string(qrData.size()) + " bytes");
          return length;
        case 81: {
          const EncodedSymbol symbol = EncodeQr(qrData, qrLevel);
          if (!symbol.Ok()) return Malformed(at, "GS ( k", "QR not printed: " + symbol.error, length);
          PrintBlock(DrawSymbol(symbol, qrModule, {qrModule}));
          Note(at, "GS ( k", "QR print " + std::to_string(symbol.columns) + "×" +
                                 std::to_string(symbol.rows.size()) + " modules of " + std::to_string(qrModule) + " dots");
          return length;
        }
        default:
          Note(at, "GS ( k", "QR function " + std::to_string(fn) + " (recorded)");
          return length;
      }
    }
    if (cn == 48) {  // PDF417
      switch (fn) {
        case 65: pdf.columns = std::clamp(argAt(0), 0, 30); Note(at, "GS ( k", "PDF417 columns " + std::to_string(pdf.columns)); return length;
        case 66: pdf.rows = argAt(0) == 0 ? 0 : std::clamp(argAt(0), 3, 90); Note(at, "GS ( k", "PDF417 rows " + std::to_string(pdf.rows)); return length;
        case 67: pdfModule = std::clamp(argAt(0), 1, 8); Note(at, "GS ( k", "PDF417 module width " + std::to_string(pdfModule) + " dots"); return length;
        case 68: pdfRowHeight = std::clamp(argAt(0), 1, 8); Note(at, "GS ( k", "PDF417 row height " + std::to_string(pdfRowHeight) + " modules"); return length;
        case 69:
          if (argAt(0) == 48) {
            pdf.securityLevel = std::clamp(argAt(1) - 48, 0, 8);
            pdfErrorRatio = 0;
            Note(at, "GS ( k", "PDF417 error correction level " + std::to_string(pdf.securityLevel));
          } else {
            pdfErrorRatio = std::clamp(argAt(1), 1, 40);
            Note(at, "GS ( k", "PDF417 error correction " + std::to_string(pdfErrorRatio * 10) + " per cent");
          }
          return length;
        case 70: pdf.truncated = argAt(0) == 1; Note(at, "GS ( k", pdf.truncated ? "PDF417 truncated" : "PDF417 standard"); return length;
        case 80:
          if (args < 1) return Malformed(at, "GS ( k", "PDF417 store without data", length);
          pdfData.assign(arg + 1, arg + args);
          Note(at, "GS ( k", "PDF417 store " + std::to_string(pdfData.size()) + " bytes");
          return length;
        case 81: {
          Pdf417Options options = pdf;
          if (pdfErrorRatio > 0) {
            // A ratio asks for that share of the data as error codewords; the
            // level gives 2^(level+1) of them.
            const double wanted = std::max(2.0, static_cast<double>(pdfData.size()) * pdfErrorRatio / 10.0);
            options.securityLevel = std::clamp(static_cast<int>(std::ceil(std::log2(wanted))) - 1, 1, 8);
          }
          const EncodedSymbol symbol = EncodePdf417(pdfData, options);
          if (!symbol.Ok()) return Malformed(at, "GS ( k", "PDF417 not printed: " + symbol.error, length);
          PrintBlock(DrawSymbol(symbol, pdfModule, {pdfModule * pdfRowHeight}));
          Note(at, "GS ( k", "PDF417 print " + std::to_string(symbol.columns) + " modules × " +
                                 std::to_string(symbol.rows.size()) + " rows");
          return length;
        }
        default: Note(at, "GS ( k", "PDF417 function " + std::to_string(fn) + " (recorded)"); return length;
      }
    }
    Note(at, "GS ( k", "2D code " + std::to_string(cn) + " function " + std::to_string(fn) + " (not supported)");
    Emit(PrinterEvent::Kind::kOther, at, "2D code " + std::to_string(cn) + " not supported", cn);
    return length;
  }

  // ---- the stream -----------------------------------------------------------

  // Consumes what it can of [p, p + n); returns how much.
  std::size_t Consume(const std::uint8_t* p, std::size_t n, bool atEnd) {
    std::size_t used = 0;
    while (used < n) {
      std::size_t step = Step(offset, p + used, n - used, atEnd);
      if (step == kNeedMore) {
        if (!atEnd) break;
        Emit(PrinterEvent::Kind::kTruncated, offset,
             "stream ends inside a command (" + std::to_string(n - used) + " bytes left)");
        Note(offset, Hex2(p[used]), "truncated command, " + std::to_string(n - used) + " bytes skipped");
        step = n - used;
      }
      used += step;
      offset += step;
    }
    return used;
  }
};

Interpreter::Interpreter(PrinterConfig config) : Interpreter(config, nullptr) {}

Interpreter::Interpreter(PrinterConfig config, std::shared_ptr<GlyphCells> glyphs) : config_(config) {
  if (config_.widthDots < 8) config_.widthDots = 8;
  if (!glyphs) glyphs = std::make_shared<GlyphCells>();
  state_ = std::make_unique<State>(config_, std::move(glyphs), *this);
}

Interpreter::~Interpreter() = default;

void Interpreter::Feed(const std::uint8_t* bytes, std::size_t length) {
  State& s = *state_;
  if (s.pendingStart == s.pending.size()) {
    // Nothing waiting: read straight from the caller's bytes.
    s.pending.clear();
    s.pendingStart = 0;
    const std::size_t used = s.Consume(bytes, length, false);
    s.pending.assign(bytes + used, bytes + length);
    return;
  }
  s.pending.insert(s.pending.end(), bytes, bytes + length);
  s.pendingStart += s.Consume(s.pending.data() + s.pendingStart, s.pending.size() - s.pendingStart, false);
  if (s.pendingStart > 4096 && s.pendingStart * 2 > s.pending.size()) {
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingStart));
    s.pendingStart = 0;
  }
}

void Interpreter::Finish() {
  State& s = *state_;
  s.Consume(s.pending.data() + s.pendingStart, s.pending.size() - s.pendingStart, true);
  s.pending.clear();
  s.pendingStart = 0;
  s.FinishPage();
}

const Page& Interpreter::CurrentPage() const { return state_->page; }

const std::vector<ExplainLine>& Interpreter::ExplainLines() const { return state_->explain; }

const std::vector<PlacedCell>& Interpreter::PlacedCells() const { return state_->cells; }

RenderResult Render(const std::vector<std::uint8_t>& bytes, PrinterConfig config, std::shared_ptr<GlyphCells> glyphs) {
  RenderResult result;
  Interpreter interpreter(config, std::move(glyphs));
  interpreter.OnPage([&](Page&& page) { result.pages.push_back(std::move(page)); });
  interpreter.OnEvent([&](const PrinterEvent& event) { result.events.push_back(event); });
  interpreter.Feed(bytes);
  interpreter.Finish();
  result.explain = interpreter.ExplainLines();
  result.cells = interpreter.PlacedCells();
  return result;
}

}  // namespace vprinter
