// The interpreter: ESC commands.
#include <algorithm>
#include <cmath>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

// Decodes one ESC command from the front of the buffered input and applies it to the interpreter's
// state. The second byte picks the command, so at least two bytes must be present; the result is
// the number of bytes used, or kNeedMore when the command is still incomplete. Length checks come
// before a command's state changes, because an incomplete one is parsed again from its first byte.
// Short commands are handled in the switch, while those with lists or image data go to the methods
// below, which share the style, the current line and the user character tables.
std::size_t Interpreter::State::Esc(std::size_t at, const std::uint8_t* p, std::size_t n) {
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
      // One byte replaces five attributes at once, so a clear bit switches its attribute off. 0x38
      // gives font A, emphasis and double height and width, with no underline. The size flags are
      // separate from the ones FS ! sets.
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
      // The range check precedes the assignment, so a refused value leaves the current underline
      // as it was.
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
      // The position is capped at the area's width, while the note reports the distance that was
      // asked for.
      lineX = std::min(U16(p + 2), AreaWidth());
      Note(at, "ESC $", "absolute position " + std::to_string(U16(p + 2)) + " dots");
      return 4;
    }
    case '\\': {
      if (needs(4)) return kNeedMore;
      // The distance is signed: the 16-bit value 0xFFF6 becomes -10 and moves left. The clamp
      // below then keeps the position between 0 and the area's width.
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
      // Lines are turned into dots with the spacing now in force, so an earlier ESC 3 counts: 3
      // lines at 30 dots feed 90 dots.
      PrintLine(p[2] * lineSpacing);
      return 3;
    case 'D': return TabStops(at, p, n);
    case 't': {
      if (needs(3)) return kNeedMore;
      const std::string name = CodePageName(p[2]);
      // An empty name marks a table number that is not supported; the selected table then stays in
      // use.
      if (name.empty()) return Malformed(at, "ESC t", "no character table " + std::to_string(p[2]), 3);
      codeTable = p[2];
      Note(at, "ESC t", "character table " + std::to_string(p[2]) + " (" + name + ")");
      return 3;
    }
    case '*': return ColumnImage(at, p, n);
    case 'p': {
      if (needs(5)) return kNeedMore;
      // Testing only the low bit lets binary 0 and 1 and the digits '0' and '1' pick the same
      // pins, as '0' is 0x30 and '1' is 0x31. The times count in units of 2 ms, so 25 means 50 ms.
      const int pin = (p[2] & 1) ? 5 : 2;
      const std::string detail = "pulse on pin " + std::to_string(pin) + ": on " + std::to_string(p[3] * 2) +
                                 " ms, off " + std::to_string(p[4] * 2) + " ms";
      Note(at, "ESC p", "drawer " + detail);
      Emit(PrinterEvent::Kind::kDrawerPulse, at, detail, pin, p[3] * 2);
      return 5;
    }
    case 'c': {
      if (needs(3)) return kNeedMore;
      // These three forms carry one more parameter byte, hence a length of 4; any other third byte
      // is taken as a three-byte restart.
      if (p[2] == '3' || p[2] == '4' || p[2] == '5') {
        return Fixed(at, n, 4, std::string("ESC c ") + static_cast<char>(p[2]),
                     "paper sensor or panel setting");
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
    case esc::kExtended: return SkipFunction(at, p, n, "ESC (", 2);
    case esc::kVendorSetting: return VendorSetting(at, p, n);
    case '&': return UserCharacters(at, p, n);
    case '%': return SelectUserCharacters(at, p, n);
    case '?': return CancelUserCharacter(at, p, n);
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
    case 'T':
    case 'W':
    case 'L':
    case 'S':
    case kFf: return PageModeEsc(at, p, n);
    case 'i':
    case 'm':
      Note(at, std::string("ESC ") + static_cast<char>(c), "cut");
      FinishCut(at, c == 'i', 0);
      return 2;
    default: return Unknown(at, p, 2);
  }
}

// Reads rising column numbers up to a NUL, a number that does not rise, or 32 stops. The old stops
// are replaced only once the end of the list is known.
std::size_t Interpreter::State::TabStops(std::size_t at, const std::uint8_t* p, std::size_t n) {
  std::vector<int> stops;
  // Stops are stored in dots, worked out from the font and spacing at this moment, so a later font
  // change does not move them. With a pitch of 12, columns 8 and 16 become 96 and 192.
  const int pitch = CellWidth(style.font) + style.rightSpacing;
  std::size_t i = 2;
  int previous = 0;
  for (; i < n && p[i] != 0 && stops.size() < 32; ++i) {
    if (p[i] <= previous) break;  // positions must rise; the rest is text
    previous = p[i];
    stops.push_back(p[i] * pitch);
  }
  // When the bytes run out before the list has ended, the next one could be another stop, so the
  // whole command waits.
  if (i >= n && stops.size() < 32 && (i == 2 || p[i - 1] != 0)) return kNeedMore;
  const bool endedByNul = i < n && p[i] == 0;
  // A NUL straight after ESC D gives an empty list, which clears the stops.
  tabStops = stops;
  Note(at, "ESC D", std::to_string(stops.size()) + " tab stops");
  // A closing NUL is consumed with the command, but a number that failed to rise is left in the
  // input to be read as text.
  return endedByNul ? i + 1 : i;
}

// The third byte decides the length: 9 for a factory reset, 4 for cut after reload, otherwise 3
// with the byte itself as the density.
std::size_t Interpreter::State::VendorSetting(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  std::size_t length = 3;
  std::string detail = "density " + std::to_string(p[2]);
  if (p[2] == esc::kVendorFactoryReset) {
    length = 9;
    detail = "factory reset";
  } else if (p[2] == esc::kVendorCutAfterReload) {
    length = 4;
    // The fourth byte may not have arrived yet, so it is read only when present; otherwise the
    // length check below returns before this text is used.
    if (n >= 4) detail = std::string("cut after reload ") + (p[3] ? "on" : "off");
  }
  if (n < length) return kNeedMore;
  Note(at, "ESC FD", detail);
  Emit(PrinterEvent::Kind::kSetting, at, "ESC FD " + detail, p[2]);
  return length;
}

// Works in two passes: the first measures the characters and finds the widest, the second draws
// them. A short or refused command therefore leaves the existing definitions untouched.
std::size_t Interpreter::State::UserCharacters(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 5) return kNeedMore;
  const int y = p[2], first = p[3], last = p[4];
  if (y < 1 || y > 3 || first < 0x20 || last > 0x7E || first > last) {
    return Malformed(at, "ESC &", "bad character range", 5);
  }
  std::size_t i = 5;
  int widest = 0;
  for (int c = first; c <= last; ++c) {
    // A character's width byte must be present before it can tell where the next character starts.
    // With y = 3 and 12 columns, one character takes 1 + 36 = 37 bytes.
    if (i >= n) return kNeedMore;
    widest = std::max<int>(widest, p[i]);
    i += 1 + static_cast<std::size_t>(y) * p[i];
  }
  // The loop checks only width bytes, so the last character's columns may still run past the
  // input.
  if (i > n) return kNeedMore;
  const CellKind font = style.font;
  const int cellW = CellWidth(font), cellH = CellHeight(font);
  if (widest > cellW) {
    return Malformed(at, "ESC &", "character " + std::to_string(widest) + " dots wide in a " +
                                      std::to_string(cellW) + "-dot cell", i);
  }
  // Each character is x columns of y bytes, top byte first, drawn from the
  // left of the font's cell; rows below the cell (font B uses 17 of 24) are
  // not printed.
  std::size_t next = 5;
  for (int c = first; c <= last; ++c) {
    const int columns = p[next];
    const DotBlock drawn = FromColumns(p + next + 1, columns, y);
    DotBlock cell(cellW, cellH);
    // The row count is limited on both sides: with y = 1 the drawing has fewer rows than a 24-dot
    // cell, and reading on would pass its end.
    for (int row = 0; row < std::min(cellH, drawn.height); ++row) {
      OrBits(cell.Row(row), cell.width, drawn.Row(row), drawn.width, 0);
    }
    // The key joins font and character code, so the same character can have a different drawing in
    // each font.
    userCharacters[static_cast<int>(font) * 256 + c] = std::move(cell);
    next += 1 + static_cast<std::size_t>(y) * columns;
  }
  DropStyledUserGlyphs();
  Note(at, "ESC &",
       std::to_string(last - first + 1) + " user-defined characters 0x" + Hex2(static_cast<std::uint8_t>(first)) +
           "..0x" + Hex2(static_cast<std::uint8_t>(last)) + " in " + std::to_string(cellW) + "×" +
           std::to_string(cellH) + " cells");
  return i;
}

// Empties the cache of styled glyphs after the user characters change. Items in the current line
// may point into that cache, so the blocks they use are first copied to lineBlocks.
void Interpreter::State::DropStyledUserGlyphs() {
  // Characters already in the line keep the form they had when sent.
  for (LineItem& item : line) {
    for (const auto& [key, block] : styledUserGlyphs) {
      // The match is by address, so items whose block lies outside the cache keep their pointer.
      if (&block != item.block) continue;
      lineBlocks.push_back(block);
      // The line now points into lineBlocks, so that container must not move its elements when
      // more are added.
      item.block = &lineBlocks.back();
      break;
    }
  }
  styledUserGlyphs.clear();
}

std::size_t Interpreter::State::SelectUserCharacters(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  userCharactersOn = OnOff(p[2]);
  Note(at, "ESC %", userCharactersOn ? "user-defined characters on" : "user-defined characters off");
  return 3;
}

std::size_t Interpreter::State::CancelUserCharacter(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  // Only the definition for the current font is removed; the same code in the other font stays.
  // Erasing a missing entry is harmless and merely changes the note.
  const bool had = userCharacters.erase(static_cast<int>(style.font) * 256 + p[2]) > 0;
  DropStyledUserGlyphs();
  Note(at, "ESC ?",
       "user-defined character 0x" + Hex2(p[2]) + (had ? " cancelled" : " cancelled (none was defined)"));
  return 3;
}

std::size_t Interpreter::State::ColumnImage(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 5) return kNeedMore;
  const int m = p[2];
  const int columns = U16(p + 3);
  const bool tall = m == 32 || m == 33;
  // The mode sets the bytes per column, so with an unknown one the data length cannot be worked
  // out and only the five header bytes are counted.
  if (m != 0 && m != 1 && !tall) return Malformed(at, "ESC *", "mode " + std::to_string(m), 5);
  const int byteRows = tall ? 3 : 1;
  // Mode 33 with 100 columns needs 5 + 300 = 305 bytes, and nothing is drawn until they are all
  // there.
  const std::size_t length = 5 + static_cast<std::size_t>(columns) * byteRows;
  if (n < length) return kNeedMore;
  DotBlock block = FromColumns(p + 5, columns, byteRows);
  // Single density doubles each column; the 8-dot modes are three times
  // as tall, as the head is three times finer than their rows.
  const int wide = (m == 0 || m == 32) ? 2 : 1;
  // In mode 0, 100 columns of 8 dots thus become a block 200 dots wide and 24 high.
  const int tallness = tall ? 1 : 3;
  AddOwnedToLine(Scaled(block, wide, tallness));
  Note(at, "ESC *",
       "bit image " + std::to_string(columns) + " columns, " + std::to_string(byteRows * 8) + "-dot " +
           ((m & 1) ? "double" : "single") + " density");
  return length;
}

}  // namespace vprinter
