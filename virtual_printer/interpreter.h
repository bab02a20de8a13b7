#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page.h"

namespace vprinter {

class GlyphCells;

struct PrinterConfig {
  int widthDots = 576;          // 576 for 80 mm paper, 384 for 58 mm
  bool chineseMode = true;      // two-byte GBK characters after power-on and ESC @
  int lineSpacing = 30;         // ESC 2: the default line feed, in dots
  int maxPageLength = 1 << 16;  // rows; paper beyond this on one page is cut off
  bool explain = false;         // a line for every command (OnExplain, else ExplainLines)
  bool recordCells = false;     // keep where every character went (PlacedCells)
};

// Where one character was printed: its cell on the page, spacing included.
struct PlacedCell {
  std::size_t page;  // 0 for the first page
  int x, y, width, height;
  char32_t character;
  bool twoByte;  // a GBK character in a 24 × 24 cell
};

// Something the printer did or was asked that leaves no ink.
struct PrinterEvent {
  enum class Kind {
    kCut,                 // GS V: detail says full or partial
    kLabelFeed,           // GS FF
    kDrawerPulse,         // ESC p: pin, on and off times
    kSetting,             // a stored setting changed (GS ( E, ESC N, ESC FD, soft switch write)
    kStatusRequest,       // DLE EOT n: value = n
    kSoftSwitchRead,      // GS ( B read: value = bank
    kSoftSwitchWrite,     // GS ( B write: value = bank, value2 = new bank value
    kVersionRequest,      // GS ( A 02 00 00 06
    kNameRequest,         // GS I n: value = n
    kAutomaticStatus,     // GS a n: value = n (0 off, else the kinds to report)
    kPaperStatusRequest,  // GS r n: value = n
    kGraphicsMemoryRequest,  // GS ( L fn 48 / 51: value = fn, value2 = bytes (all, or left)
    kGraphicsKeyList,        // GS ( L fn 64: data = one block of key code pairs, value = 1 if more follow
    kOther,               // a command that is recorded only (self test, restart, door)
    kUnknown,             // an unknown command, skipped
    kMalformed,           // a command with a parameter out of range, skipped
    kTruncated,           // the stream ended inside a command
    kPageLimit,           // the page reached maxPageLength
  };
  Kind kind;
  std::size_t offset;
  std::string detail;
  int value = 0;
  int value2 = 0;
  std::vector<std::uint8_t> data = {};  // what an answer carries beyond numbers (key codes)
};

struct ExplainLine {
  std::size_t offset;
  std::string name;     // "GS v 0"
  std::string meaning;  // "raster 576×120 dots, normal"
};

// Reads an ESC/POS byte stream and moves a print head over one-bit pages.
// Bytes may arrive in pieces of any size (Feed); a command split between
// pieces is completed by the next. Every finished page (at a cut, a label
// feed, or Finish) goes to the page handler; everything that leaves no ink
// goes to the event handler. Nothing in the stream stops it: unknown and
// malformed commands are reported and skipped.
class Interpreter {
 public:
  using PageHandler = std::function<void(Page&&)>;
  using EventHandler = std::function<void(const PrinterEvent&)>;
  using ExplainHandler = std::function<void(const ExplainLine&)>;

  // Throws std::runtime_error when the fonts cannot be opened.
  explicit Interpreter(PrinterConfig config = {});
  // Shares glyph cells (and their cache) with other interpreters.
  Interpreter(PrinterConfig config, std::shared_ptr<GlyphCells> glyphs);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  void OnPage(PageHandler handler) { pageHandler_ = std::move(handler); }
  void OnEvent(EventHandler handler) { eventHandler_ = std::move(handler); }
  // With config.explain: each line goes to the handler as its command is
  // read, and is not kept (ExplainLines stays empty), so explaining a long
  // stream costs no memory.
  void OnExplain(ExplainHandler handler) { explainHandler_ = std::move(handler); }

  void Feed(const std::uint8_t* bytes, std::size_t length);
  void Feed(const std::vector<std::uint8_t>& bytes) { Feed(bytes.data(), bytes.size()); }
  // The stream has ended: a command cut short is reported, text still in the
  // line buffer is printed, and the page in progress is handed over when
  // anything was fed or printed on it.
  void Finish();

  // Takes over what `before` kept in the printer's NV memory (NV bit
  // images, NV graphics): a printer switched off and on keeps them.
  void KeepNvMemoryOf(Interpreter& before);

  const Page& CurrentPage() const;
  // Dots of paper moved since the interpreter was made, over every page
  // (counted in full where a page's length limit cut the page short): where
  // the paper is when an event is reported or a page handed over.
  std::uint64_t PaperFed() const;
  // The lines of config.explain when no explain handler takes them.
  const std::vector<ExplainLine>& ExplainLines() const;
  const std::vector<PlacedCell>& PlacedCells() const;
  const PrinterConfig& Config() const { return config_; }

 private:
  struct State;
  PrinterConfig config_;
  PageHandler pageHandler_;
  EventHandler eventHandler_;
  ExplainHandler explainHandler_;
  std::unique_ptr<State> state_;
};

// Convenience: every page and event of a whole stream.
struct RenderResult {
  std::vector<Page> pages;
  std::vector<PrinterEvent> events;
  std::vector<ExplainLine> explain;
  std::vector<PlacedCell> cells;
};
RenderResult Render(const std::vector<std::uint8_t>& bytes, PrinterConfig config = {},
                    std::shared_ptr<GlyphCells> glyphs = nullptr);

}  // namespace vprinter
