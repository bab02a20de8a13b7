// The interpreter: GS commands.
#include <algorithm>
#include <cmath>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

// Carries out one GS command and returns the number of bytes it took, or kNeedMore when its bytes
// are not all there. p[1] is read without a check, so the caller must have at least two bytes.
// Each case tests n before it changes a setting, so an incomplete command has no effect.
std::size_t Interpreter::State::Gs(std::size_t at, const std::uint8_t* p, std::size_t n) {
  const std::uint8_t c = p[1];
  switch (c) {
    case '!': {
      if (n < 3) return kNeedMore;
      // The high four bits are the width less one, the low four the height less one: 0x21 is 3
      // wide and 2 high. Four bits reach 16, so sizes above 8 are refused below.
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
      // The margin is held to the page width, while the note shows the value as sent.
      leftMargin = std::min(U16(p + 2), page.Width());
      Note(at, "GS L", "left margin " + std::to_string(U16(p + 2)) + " dots");
      return 4;
    case 'W':
      if (n < 4) return kNeedMore;
      printWidth = U16(p + 2);
      Note(at, "GS W", "print area width " + std::to_string(printWidth) + " dots");
      return 4;
    case '$':
    case '\\': return PageVertical(at, p, n);
    case 'P': return Fixed(at, n, 4, "GS P", "motion units (one dot kept)");
    case 'T': return Fixed(at, n, 3, "GS T", "print position to the line start");
    case 'a':
      if (n < 3) return kNeedMore;
      Note(at, "GS a",
           p[2] ? "automatic status back on, kinds 0x" + Hex2(p[2]) : "automatic status back off");
      Emit(PrinterEvent::Kind::kAutomaticStatus, at, "automatic status 0x" + Hex2(p[2]), p[2]);
      return 3;
    case 'b': return Fixed(at, n, 3, "GS b", "smoothing");
    case 'r':
      if (n < 3) return kNeedMore;
      Note(at, "GS r",
           "status request " + std::to_string(p[2]) + ", answered once the data before it is printed");
      Emit(PrinterEvent::Kind::kPaperStatusRequest, at, "status " + std::to_string(p[2]), p[2]);
      return 3;
    case ':': return Fixed(at, n, 2, "GS :", "macro definition");
    case '^': return Fixed(at, n, 5, "GS ^", "macro run");
    case 'h':
      if (n < 3) return kNeedMore;
      // A height of 0 becomes 1, so the bars have at least one row.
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
      // The position may come as a number or a digit: 2 and '2' mean the same. The test below also
      // keeps h within kWhere.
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
      if (pageMode) {
        Note(at, "GS FF", "label feed, ignored in page mode");
        return 2;
      }
      Note(at, "GS FF", "feed to the next label");
      // Waiting text belongs to the label being left, so it is printed before the event is sent
      // and the page finished.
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
      // The two sizes count units of 8 dots: 2 and 3 mean 16 x 24 dots in 48 bytes, 52 with the
      // header. The image is taken only when all of it has arrived.
      const std::size_t length = 4 + static_cast<std::size_t>(p[2]) * p[3] * 8;
      if (n < length) return kNeedMore;
      downloadedImage = FromColumns(p + 4, p[2] * 8, p[3]);
      Note(at, "GS *",
           "define downloaded bit image " + std::to_string(p[2] * 8) + "×" + std::to_string(p[3] * 8));
      return length;
    }
    case '/': {
      if (n < 3) return kNeedMore;
      const int mode = SmallChoice(p[2]);
      if (mode > 3) return Malformed(at, "GS /", "mode " + std::to_string(p[2]), 3);
      // Bit 0 of the mode doubles the width and bit 1 the height, so 3 doubles both. With no image
      // defined nothing is printed, but the command is still taken.
      if (!downloadedImage.Empty()) PrintBlock(Scaled(downloadedImage, (mode & 1) + 1, (mode >> 1) + 1));
      Note(at, "GS /", std::string("print downloaded bit image, ") + ScaleName(mode));
      return 3;
    }
    case '(': return Extended(at, p, n);
    case pelcor::escpos::gs::kLongExtended: {
      if (n < 3) return kNeedMore;
      // The length of a GS 8 function has four bytes, which SkipFunction needs to find the end of
      // one that is not drawn.
      if (p[2] != pelcor::escpos::gs::kExtendedGraphics) return SkipFunction(at, p, n, "GS 8", 4);
      if (n < 7) return kNeedMore;
      // The length comes low byte first: 0, 1, 0, 0 is 256. Each byte is widened before its shift,
      // so a high top byte cannot turn the value negative.
      const std::uint64_t body = static_cast<std::uint64_t>(p[3]) | (static_cast<std::uint64_t>(p[4]) << 8) |
                                 (static_cast<std::uint64_t>(p[5]) << 16) |
                                 (static_cast<std::uint64_t>(p[6]) << 24);
      return GraphicsCommand(at, p, n, 7, body, "GS 8 L");
    }
    default: return Unknown(at, p, 2);
  }
}

std::size_t Interpreter::State::SkipBody(std::size_t at, std::size_t header, std::uint64_t body,
                                         const std::string& name) {
  // Declared lengths reach gigabytes: the body is dropped as it arrives
  // instead of being gathered first.
  discardLeft = body;
  discardOffset = at;
  discardName = name;
  return header;
}

// Passes over a function that is not drawn, whatever its letter. lengthBytes says how many length
// bytes follow the letter, and only those need to have arrived.
std::size_t Interpreter::State::SkipFunction(std::size_t at, const std::uint8_t* p, std::size_t n,
                                             const char* family, std::size_t lengthBytes) {
  const std::size_t header = 3 + lengthBytes;
  if (n < header) return kNeedMore;
  std::uint64_t body = 0;
  // Low byte first: two length bytes 0x2C and 0x01 make 300.
  for (std::size_t i = 0; i < lengthBytes; ++i) body |= static_cast<std::uint64_t>(p[3 + i]) << (8 * i);
  const std::uint8_t letter = p[2];
  // A letter that is not printable is shown in hex.
  const std::string name = std::string(family) + " " +
                           (letter > 0x20 && letter < 0x7F ? std::string(1, static_cast<char>(letter)) : Hex2(letter));
  Note(at, name, "not drawn: " + std::to_string(header + body) + " bytes skipped");
  Emit(PrinterEvent::Kind::kOther, at, name + " skipped (" + std::to_string(header + body) + " bytes)", letter);
  return SkipBody(at, header, body, name);
}

// Reads the header of a raster picture and sets up raster; the rows themselves go through
// RasterRows as they arrive. Only the 8 header bytes are taken here.
std::size_t Interpreter::State::Raster(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  if (p[2] != '0') return Unknown(at, p, 3);
  if (n < 8) return kNeedMore;
  const int mode = p[3] >= '0' ? p[3] - '0' : p[3];
  const int xBytes = U16(p + 4), rows = U16(p + 6);
  if (mode > 3) return Malformed(at, "GS v 0", "mode " + std::to_string(p[3]), 8);
  Note(at, "GS v 0",
       "raster " + std::to_string(xBytes * 8) + "×" + std::to_string(rows) + " dots, " + ScaleName(mode));
  const int wide = (mode & 1) ? 2 : 1, tall = (mode & 2) ? 2 : 1;
  // A picture that is too wide is reported but still printed.
  if (xBytes * 8 * wide > page.Width()) {
    Emit(PrinterEvent::Kind::kMalformed, at, "GS v 0: picture wider than the paper, cut off at the edge");
  }
  PrintPendingLine();
  // An empty picture has to stop before raster is set, because RasterRows divides by the bytes per
  // row and counts the rows down to 0.
  if (xBytes == 0 || rows == 0) return 8;
  // Alignment sees the picture's full width; the page cuts off what lies
  // beyond its edge, so a picture wider than the paper costs no more
  // memory than the paper.
  raster = RasterInProgress{at, xBytes, rows, AlignedX(xBytes * 8 * wide), wide, tall, 0};
  // In page mode the picture stands on the baseline, as a tall character would.
  if (pageMode) raster->row = PageBaselineFor(rows * tall) - rows * tall;
  return 8;
}

// Lays as many whole rows as have arrived and returns their bytes; a partial row is left for the
// next call. With 3-byte rows, 10 bytes give 3 rows and 9 bytes used. raster must be set.
std::size_t Interpreter::State::RasterRows(const std::uint8_t* p, std::size_t n) {
  const auto rowBytes = static_cast<std::size_t>(raster->xBytes);
  const int complete =
      static_cast<int>(std::min<std::size_t>(n / rowBytes, static_cast<std::size_t>(raster->rowsLeft)));
  if (complete == 0) return kNeedMore;
  for (int row = 0; row < complete; ++row) LayRasterRow(p + static_cast<std::size_t>(row) * rowBytes);
  raster->rowsLeft -= complete;
  // Clearing raster ends the picture. The return value below uses the local rowBytes, since raster
  // may be gone by then.
  if (raster->rowsLeft == 0) raster.reset();
  return static_cast<std::size_t>(complete) * rowBytes;
}

// Lays one row of the picture, widened and repeated as its scale asks, and moves on by the rows it
// filled.
void Interpreter::State::LayRasterRow(const std::uint8_t* row) {
  const int widthDots = raster->xBytes * 8;
  const std::uint8_t* bits = row;
  if (raster->wide == 2) {
    // Only the bytes that could fit across the page are widened, so a very wide picture does not
    // enlarge the shared buffer.
    const int keptBytes = std::min(raster->xBytes, static_cast<int>(page.BytesPerRow()));
    wideRow.resize(static_cast<std::size_t>(keptBytes) * 2);
    WidenRow(row, static_cast<std::size_t>(keptBytes), wideRow.data());
    bits = wideRow.data();
  }
  // In page mode the picture keeps its own row and the paper does not move; otherwise the position
  // is read afresh for each row, because Feed below has advanced it.
  const int top = pageMode ? raster->row : page.Position();
  const int laidWidth = raster->wide == 2 ? static_cast<int>(wideRow.size()) * 8 : widthDots;
  for (int copy = 0; copy < raster->tall; ++copy) page.LayRow(bits, laidWidth, raster->x, top + copy);
  if (pageMode) {
    raster->row += raster->tall;
  } else {
    Feed(raster->tall);
  }
}

std::size_t Interpreter::State::Cut(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  const int m = p[2];
  int feed = 0;
  std::size_t length = 3;
  bool partial = false;
  switch (m) {
    case 0:
    case '0': partial = false; break;
    case 1:
    case '1': partial = true; break;
    case 65:
    case 66:
    case 97:
    case 98:
    case 103:
    case 104:
      if (n < 4) return kNeedMore;
      length = 4;
      feed = p[3];
      // Among these modes the even ones, 66, 98 and 104, cut partially and the odd ones fully. It
      // is the other way round for 0 and 1, which are therefore handled above.
      partial = (m & 1) == 0;
      break;
    default: return Malformed(at, "GS V", "cut mode " + std::to_string(m), 3);
  }
  Note(at, "GS V",
       std::string(partial ? "partial" : "full") + " cut" +
           (feed ? " after feeding " + std::to_string(feed) + " dots" : ""));
  FinishCut(at, partial, feed);
  return length;
}

// Ends the page with a cut. The order matters: the waiting line and the feed belong to the page
// being cut, so both come before the event and FinishPage.
void Interpreter::State::FinishCut(std::size_t at, bool partial, int feed) {
  if (pageMode) {
    Note(at, "cut", "ignored in page mode");
    return;
  }
  PrintPendingLine();
  Feed(feed);
  Emit(PrinterEvent::Kind::kCut, at, partial ? "partial" : "full", partial ? 1 : 0);
  FinishPage();
}

// Reads a bar code in either of its two forms, encodes it and prints it with its text. Systems 0
// to 6 end their data with a NUL; from 65 on a length byte precedes it, so the data may itself
// contain a NUL.
std::size_t Interpreter::State::Barcode(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  const int m = p[2];
  std::vector<std::uint8_t> data;
  std::size_t length = 0;
  int system = -1;
  if (m <= 6) {
    system = m;
    // The search covers at most 256 bytes, so a missing NUL is reported once that many have
    // arrived instead of being waited for without end.
    const auto* end = std::find(p + 3, p + std::min<std::size_t>(n, 3 + 256), 0);
    if (end == p + std::min<std::size_t>(n, 3 + 256)) {
      if (n < 3 + 256) return kNeedMore;
      return Malformed(at, "GS k", "bar code data without its NUL", 3);
    }
    data.assign(p + 3, end);
    // The length includes the NUL, which is not part of the data.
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
  // Indexed by system and kept in the same order as kNames. Systems 0 to 6 and 65 to 71 share the
  // first seven entries; 72 is CODE93 and 73 is CODE128.
  static const BarcodeSystem kSystems[] = {
      BarcodeSystem::kUpcA,    BarcodeSystem::kUpcE,   BarcodeSystem::kEan13,
      BarcodeSystem::kEan8,    BarcodeSystem::kCode39, BarcodeSystem::kItf,
      BarcodeSystem::kCodabar, BarcodeSystem::kCode93, BarcodeSystem::kCode128};
  static const char* const kNames[] = {"UPC-A", "UPC-E",   "EAN-13", "EAN-8",  "CODE39",
                                       "ITF",   "CODABAR", "CODE93", "CODE128"};
  // Systems 74 to 79 have no entry. They are refused only now that the length is known, so their
  // data is passed over with them and not read as text.
  if (system > 8) return Malformed(at, "GS k", "bar code system " + std::to_string(m), length);
  const std::string name = kNames[system];
  const EncodedSymbol symbol = EncodeBarcode(kSystems[system], data);
  if (!symbol.Ok()) return Malformed(at, "GS k", name + " not printed: " + symbol.error, length);
  DotBlock bars = DrawSymbol(symbol, barModule, {barHeight});
  // Bars that do not fit are refused instead of cut off, since a clipped symbol could not be
  // scanned.
  if (bars.width > AreaWidth()) return Malformed(at, "GS k", name + " wider than the print area", length);
  PrintBlock(WithHumanReadable(bars, symbol.humanReadable));
  Note(at, "GS k",
       name + " \"" + std::string(data.begin(), data.end()) + "\", module " + std::to_string(barModule) +
           ", height " + std::to_string(barHeight));
  return length;
}

// Builds a new block with the text above the bars, below them or both, in the HRI font. Without a
// position or a text the bars come back as they are.
DotBlock Interpreter::State::WithHumanReadable(const DotBlock& bars, const std::string& text) {
  if (hriPosition == 0 || text.empty()) return bars;
  const int cellW = CellWidth(hriFont), cellH = CellHeight(hriFont);
  const int textWidth = static_cast<int>(text.size()) * cellW;
  // The wider of the two sets the width and the other is centred. For bars of 100 dots with 13
  // characters in font A the block is 156 wide and the bars start at dot 28.
  const int width = std::max(bars.width, textWidth);
  // Bit 0 of the position puts the text above and bit 1 below, so 3 does both.
  const bool above = hriPosition & 1, below = hriPosition & 2;
  const int barsTop = above ? cellH : 0;
  DotBlock out(width, bars.height + (above ? cellH : 0) + (below ? cellH : 0));
  const int barsLeft = (width - bars.width) / 2;
  for (int y = 0; y < bars.height; ++y)
    OrBits(out.Row(barsTop + y), out.width, bars.Row(y), bars.width, barsLeft);
  const int textLeft = (width - textWidth) / 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes from 0x80 up from turning into huge code points where char is signed.
    const DotBlock& cell = glyphs->Cell(hriFont, static_cast<unsigned char>(text[i]));
    const int x = textLeft + static_cast<int>(i) * cellW;
    for (int y = 0; y < cell.height; ++y) {
      if (above) OrBits(out.Row(y), out.width, cell.Row(y), cell.width, x);
      if (below) OrBits(out.Row(barsTop + bars.height + y), out.width, cell.Row(y), cell.width, x);
    }
  }
  return out;
}

}  // namespace vprinter
