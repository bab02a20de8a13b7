#pragma once

// The interpreter's inside, shared by the files that handle its commands.
//
// Each command handler first checks that all of its bytes are there
// (returning kNeedMore otherwise, so a command split between two pieces of
// input waits for the rest) and then returns how many bytes it took.
// Unknown commands take their prefix and command byte; malformed ones take
// their fixed part; both are reported with their offset.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zint_symbols.h"
#include "escpos_bytes.h"
#include "glyphs.h"
#include "interpreter.h"
#include "text_decoding.h"

namespace vprinter {

namespace detail {

using pelcor::escpos::kCan;
using pelcor::escpos::kCr;
using pelcor::escpos::kDle;
using pelcor::escpos::kEsc;
using pelcor::escpos::kFf;
using pelcor::escpos::kFs;
using pelcor::escpos::kGs;
using pelcor::escpos::kHt;
using pelcor::escpos::kLf;
namespace esc = pelcor::escpos::esc;
constexpr std::size_t kNeedMore = 0;

inline int U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

inline std::string Hex2(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

inline void AppendUtf8(std::string& out, char32_t c) {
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
inline bool OnOff(std::uint8_t n) { return (n & 1) != 0; }

// 0..2 or '0'..'2': the form of ESC a and ESC - values.
inline int SmallChoice(std::uint8_t n) { return n >= '0' ? n - '0' : n; }

inline const char* AlignName(int a) { return a == 1 ? "centre" : a == 2 ? "right" : "left"; }

inline const char* ScaleName(int m) {
  switch (m) {
    case 1: return "double width";
    case 2: return "double height";
    case 3: return "quadruple";
    default: return "normal";
  }
}

struct TextStyle {
  CellKind font = CellKind::kFontA;
  int gsWidth = 1, gsHeight = 1;                         // GS !
  bool escDoubleWidth = false, escDoubleHeight = false;  // ESC !
  bool fsDoubleWidth = false, fsDoubleHeight = false;    // FS !
  bool emphasis = false, doubleStrike = false, reverse = false;
  int underline = 0, chineseUnderline = 0;  // dots: 0, 1 or 2
  int rightSpacing = 0;                     // ESC SP
  int chineseLeft = 0, chineseRight = 0;    // FS S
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
inline DotBlock FromColumns(const std::uint8_t* data, int columns, int byteRows) {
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

// The page-mode sheet's length: the print area most 80 mm printers give page
// mode by default and at most (ESC W cuts longer areas to it).
constexpr int kPageModeLength = 1662;

// What the printer's NV memory holds of bit images (FS q), in bytes.
constexpr std::size_t kNvCapacity = 4u << 20;

// What its NV graphics memory (GS ( L) holds, and what each definition
// costs beyond its data, as the printers count it.
constexpr std::size_t kNvGraphicsCapacity = 256u << 10;
constexpr std::size_t kNvGraphicsOverhead = 24;

// One packed row with every dot doubled across: `bytes` bytes in, twice as
// many out.
inline void WidenRow(const std::uint8_t* row, std::size_t bytes, std::uint8_t* out) {
  static constexpr std::uint8_t kDoubled[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                                0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
  for (std::size_t i = 0; i < bytes; ++i) {
    out[2 * i] = kDoubled[row[i] >> 4];
    out[2 * i + 1] = kDoubled[row[i] & 0x0F];
  }
}

// One-colour graphics of GS ( L / GS 8 L. Only the part that can reach the
// paper is kept (dots no wider than the page); alignment still sees the
// width the command declared.
struct Graphics {
  DotBlock dots;
  int width = 0;
  int height = 0;
};

struct NvGraphics {
  Graphics graphics = {};
  std::size_t bytes;  // of NV memory it takes
};

// A GS ( L / GS 8 L definition or store whose data is still arriving: it is
// laid into `graphics` as it comes, never gathered whole, so a declared
// length of gigabytes costs no more than the dots that can be printed.
struct GraphicsInProgress {
  std::size_t offset;   // of its command
  std::string name;     // "GS ( L" or "GS 8 L"
  int function;         // 112, 113 (print buffer), 67, 68 (NV)
  bool columns;         // column format: 8 dots down a byte
  int wide = 1, tall = 1;  // the print buffer's scale
  int key = 0;          // the NV key code pair
  Graphics graphics = {};
  std::size_t dataBytes = 0;   // of one colour
  int colours = 1;             // declared (NV graphics take memory for each)
  std::size_t colourLeft = 0;  // bytes of the current colour still to come
  int coloursToCome = 0;       // colours after the current one (each led by its colour byte)
  bool keepColour = false;     // the current colour is the one drawn
  bool haveColour = false;     // the colour drawn has been laid
};

// The key code list (GS ( L fn 64) as it is sent: in blocks of 40 keys,
// the host answering each one (ACK the next, NAK again, CAN stop).
struct KeyListReply {
  std::vector<std::uint8_t> keys;  // kc1 kc2 pairs
  std::size_t blockStart = 0;      // the pair the block in flight starts at
};

// The arguments of a GS ( k function; At(i) is -1 past their end.
struct FunctionArgs {
  const std::uint8_t* data;
  std::size_t size;
  int At(std::size_t i) const { return i < size ? data[i] : -1; }
};

}  // namespace detail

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
  std::size_t styledGlyphBytes = 0;  // held by styledGlyphs, roughly
  Page page;

  std::vector<std::uint8_t> pending;
  std::size_t pendingStart = 0;
  std::size_t offset = 0;  // of the first byte not yet consumed
  std::uint64_t paperFed = 0;  // dots moved over every page
  std::vector<ExplainLine> explain;
  std::vector<PlacedCell> cells;
  std::size_t pagesDone = 0;
  bool pageLimitReported = false;

  // Modes that ESC @ returns to their defaults.
  detail::TextStyle style;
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
  int qrModel = 2;  // 1, 2, or 3 for micro QR
  std::vector<std::uint8_t> qrData;
  Pdf417Options pdf;
  int pdfModule = 3, pdfRowHeight = 3, pdfErrorRatio = 0;
  std::vector<std::uint8_t> pdfData;

  // User-defined characters (ESC &), by font and code, and whether ESC %
  // puts them in place of the built-in ones.
  std::unordered_map<int, DotBlock> userCharacters;
  bool userCharactersOn = false;
  std::unordered_map<std::uint64_t, DotBlock> styledUserGlyphs;

  // Kept across ESC @ (stored in the printer).
  std::vector<DotBlock> nvImages;
  DotBlock downloadedImage;
  std::map<int, detail::NvGraphics> nvGraphics;  // by key code pair, kc1 << 8 | kc2
  std::size_t nvGraphicsUsed = 0;

  // Graphics stored in the print buffer (GS ( L fn 112/113) until fn 50.
  struct BufferedGraphics {
    detail::Graphics graphics;
    int wide, tall;
  };
  std::optional<BufferedGraphics> bufferedGraphics;
  std::optional<detail::GraphicsInProgress> graphicsData;
  std::optional<detail::KeyListReply> keyList;

  // A raster picture whose rows are still arriving (GS v 0): each row is
  // laid as it comes, so a long picture never waits whole in memory.
  struct RasterInProgress {
    std::size_t offset;  // of its command
    int xBytes;
    int rowsLeft;
    int x;
    int wide;
    int tall;
    int row;  // page mode: the view row its next row goes to
  };
  std::optional<RasterInProgress> raster;
  std::vector<std::uint8_t> wideRow;  // a row with every dot doubled across
  // A command body still to be skipped as it arrives (graphics data, an NV
  // picture beyond the printer's memory).
  std::uint64_t discardLeft = 0;
  std::size_t discardOffset = 0;
  std::string discardName;

  // Page mode (page_mode.cpp): while it is on, `page` is the print area seen
  // in the print direction and the paper waits in `paper`.
  struct PageArea {
    int x, y, width, height;
  };
  bool pageMode = false;
  int pageDirection = 0;  // ESC T: 0..3
  PageArea pageArea{};
  int pageBaseline = -1;  // in the view; -1 until a line or a position sets it
  int pageBottom = 0;     // sheet rows down to the lowest area that was drawn in
  DotBlock pageSheet;     // every area as the paper will get it
  bool areaBlank = true;  // the sheet holds nothing inside the current area
  // Where characters went (recordCells): in the view until it is turned
  // onto the sheet, then on the sheet until the page is printed.
  std::vector<PlacedCell> viewCells, sheetCells;
  Page paper{8, 1};

  // The line buffer.
  std::vector<detail::LineItem> line;
  std::deque<DotBlock> lineBlocks;  // blocks the line owns (ESC * columns)
  int lineX = 0;
  int lineHeight = 0;

  // ---- the stream, reporting and dispatch (interpreter.cpp)

  void Reset();
  void Emit(PrinterEvent::Kind kind, std::size_t at, std::string detail, int value = 0, int value2 = 0);
  void Note(std::size_t at, std::string name, std::string meaning);
  // Reports and notes an unknown command of `length` bytes.
  std::size_t Unknown(std::size_t at, const std::uint8_t* p, std::size_t length);
  std::size_t Malformed(std::size_t at, const std::string& name, const std::string& why, std::size_t length);
  // A command of fixed length whose only effect is its note.
  std::size_t Fixed(std::size_t at, std::size_t n, std::size_t length, std::string name, std::string meaning);
  std::size_t Step(std::size_t at, const std::uint8_t* p, std::size_t n, bool atEnd);
  // Consumes what it can of [p, p + n); returns how much.
  std::size_t Consume(const std::uint8_t* p, std::size_t n, bool atEnd);
  // Reports a raster or a skipped body that the end of the stream cut short.
  void EndOfStream();

  // ---- the line buffer, text and the page (line_layout.cpp)

  int AreaWidth() const;
  int AlignedX(int width) const;
  void Feed(int rows);
  void ClearLine();
  // Prints the line buffer on the baseline and moves the paper on by `feed`
  // rows, or by the line's height when that is more.
  void PrintLine(int feed);
  // Text waiting without a line feed is printed before anything that is not
  // text (a picture, a code, a cut) so nothing sent is lost.
  void PrintPendingLine();
  void PrintBlock(const DotBlock& block);
  void FinishPage();
  void AddToLine(const DotBlock& block, char32_t character = 0, bool twoByte = false);
  // A block the line keeps itself. The line is wrapped first: wrapping
  // clears the line's blocks, this one included if it were already there.
  void AddOwnedToLine(DotBlock block);
  const DotBlock& StyledGlyph(CellKind kind, char32_t codePoint);
  // Empties the styled glyph caches (a stream that keeps changing the
  // spacing or size would grow them without end); the line in progress
  // keeps copies of the glyphs it holds.
  void ForgetStyledGlyphs();
  // The user-defined character for the byte in the current font, styled;
  // null when user-defined characters are off or the byte has none.
  const DotBlock* UserGlyph(std::uint8_t code);
  // The current style's scale, spacing and underline for a cell kind, and a
  // key that tells styled glyphs of one code point apart.
  struct GlyphStyle {
    int wide, tall, underline, leftSpace, rightSpace;
    std::uint64_t key;
  };
  GlyphStyle CurrentGlyphStyle(CellKind kind, char32_t codePoint) const;
  // Emphasis thickens strokes one dot to the right, double strike one dot
  // down (the head cannot strike twice, so the second pass lands below);
  // both before scaling, as the printer's character generator does.
  DotBlock DrawStyled(const DotBlock& cell, int wide, int tall, int underline, int leftSpace,
                      int rightSpace) const;
  // A run of printable bytes; in Chinese mode a lead byte whose trail has
  // not arrived yet waits for it.
  std::size_t Text(std::size_t at, const std::uint8_t* p, std::size_t n, bool atEnd);
  void NextTab();

  // ---- page mode (page_mode.cpp)

  PageArea DefaultPageArea() const;
  bool SidewaysPage() const;
  int PageViewWidth() const;
  int PageViewHeight() const;
  void StartPageView();
  // Turns what the view holds onto the sheet in the print direction and
  // starts an empty view: before the direction or the area changes, and
  // when the page is printed.
  void TurnViewOntoSheet();
  void EnterPageMode();
  // Back to standard mode; whatever the page area held is dropped.
  void LeavePageMode();
  // FF and ESC FF: the sheet down to its lowest drawn area goes on the paper.
  void PrintPageArea(bool stay);
  void ClearPageArea();
  // The view's cells, cut to the view, at their place and turn on the sheet.
  void TurnViewCellsOntoSheet();
  // The first line (or picture) of a page sits with its top on the area's
  // top edge: the baseline is then its height.
  int PageBaselineFor(int height);
  void PrintPageLine(int feed);
  // Pictures and codes sit on the baseline and leave the position alone.
  void PrintPageBlock(const DotBlock& block);
  // Lays pending text where it stands, keeping the position along the line
  // (a vertical move).
  void LayLineKeepingPosition();
  std::size_t PageModeEsc(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t SetPageArea(std::size_t at, const std::uint8_t* p, std::size_t n);
  // GS $ and GS \.
  std::size_t PageVertical(std::size_t at, const std::uint8_t* p, std::size_t n);

  // ---- ESC commands (esc_commands.cpp)

  std::size_t Esc(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t TabStops(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t VendorSetting(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t UserCharacters(std::size_t at, const std::uint8_t* p, std::size_t n);
  // Forgets the styled forms of user-defined characters once one changes.
  void DropStyledUserGlyphs();
  std::size_t SelectUserCharacters(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t CancelUserCharacter(std::size_t at, const std::uint8_t* p, std::size_t n);
  // ESC * m nL nH: one line of column dots that goes into the line buffer.
  std::size_t ColumnImage(std::size_t at, const std::uint8_t* p, std::size_t n);

  // ---- DLE and FS commands (fs_dle_commands.cpp)

  std::size_t Dle(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t Fs(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t DefineNv(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t PrintNv(std::size_t at, const std::uint8_t* p, std::size_t n);

  // ---- GS commands (gs_commands.cpp)

  std::size_t Gs(std::size_t at, const std::uint8_t* p, std::size_t n);
  // A command whose body is skipped without waiting for more than the input
  // holds at the end: huge declared lengths must not make the reader wait for
  // gigabytes, so the length is taken as declared and consumed as it comes.
  std::size_t SkipBody(std::size_t at, std::size_t header, std::uint64_t body, const std::string& name);
  // ESC ( x, FS ( x, GS ( x with a 2-byte length and GS 8 x with a 4-byte
  // one: a function the virtual printer does not draw, passed over by the
  // length it declares.
  std::size_t SkipFunction(std::size_t at, const std::uint8_t* p, std::size_t n, const char* family,
                           std::size_t lengthBytes);
  std::size_t Raster(std::size_t at, const std::uint8_t* p, std::size_t n);
  // The rows of the raster in progress that are complete in [p, p + n).
  std::size_t RasterRows(const std::uint8_t* p, std::size_t n);
  void LayRasterRow(const std::uint8_t* row);
  std::size_t Cut(std::size_t at, const std::uint8_t* p, std::size_t n);
  void FinishCut(std::size_t at, bool partial, int feed);
  std::size_t Barcode(std::size_t at, const std::uint8_t* p, std::size_t n);
  // The text under (or over) the bars, centred on them in the HRI font.
  DotBlock WithHumanReadable(const DotBlock& bars, const std::string& text);

  // ---- GS ( commands: 2D codes, settings, requests (gs_extended_commands.cpp)

  std::size_t Extended(std::size_t at, const std::uint8_t* p, std::size_t n);
  std::size_t TwoDimensional(std::size_t at, const std::uint8_t* b, std::size_t body, std::size_t length);
  std::size_t QrFunction(std::size_t at, int fn, const detail::FunctionArgs& args, std::size_t length);
  std::size_t Pdf417Function(std::size_t at, int fn, const detail::FunctionArgs& args, std::size_t length);
  std::size_t PrintPdf417(std::size_t at, std::size_t length);

  // ---- GS ( L and GS 8 L: graphics and NV graphics (graphics_commands.cpp)

  // `header` bytes before m (5 for GS ( L, 7 for GS 8 L), `body` from m on.
  std::size_t GraphicsCommand(std::size_t at, const std::uint8_t* p, std::size_t n, std::size_t header,
                              std::uint64_t body, const std::string& name);
  std::size_t GraphicsRequest(std::size_t at, const std::uint8_t* b, int fn, const std::string& name,
                              std::size_t length);
  // b points at m; `available` bytes of the input follow it.
  std::size_t GraphicsDefinition(std::size_t at, const std::uint8_t* b, std::size_t available, int fn,
                                 const std::string& name, std::size_t header, std::uint64_t body);
  // Reports the command and passes over the rest of its declared length.
  std::size_t GraphicsRejected(std::size_t at, const std::string& name, const std::string& why,
                               std::size_t taken, std::uint64_t length);
  // The data of the graphics in progress that [p, p + n) holds.
  std::size_t GraphicsData(const std::uint8_t* p, std::size_t n);
  void GatherGraphics(const std::uint8_t* p, std::size_t n);
  void FinishGraphicsData();
  void PrintGraphics(const detail::Graphics& graphics, int wide, int tall);
  void SendKeyListBlock(std::size_t at);
  // A byte that answers a key code list block; false when it is not one.
  bool KeyListAnswer(std::size_t at, std::uint8_t b);
};

}  // namespace vprinter
