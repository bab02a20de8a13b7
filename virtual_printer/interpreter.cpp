// The interpreter: the stream, reporting and dispatch to each command
// family's handler (see interpreter_state.h).
#include "interpreter.h"

#include <algorithm>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

// Runs the byte stream: Feed passes input to Consume, which either goes on with a body still
// arriving or lets Step read one command and pass it to its family's handler. A handler returns
// the bytes it took, or kNeedMore, and then the unread bytes wait in `pending` for the next Feed.
// Finish runs what is left, reports what was cut short and closes the page. Emit and Note carry
// events and explain lines out along the way. Reset sets the modes to their defaults, first when
// the state is made.
void Interpreter::State::Reset() {
  LeavePageMode();
  pageDirection = 0;
  pageArea = DefaultPageArea();
  userCharacters.clear();
  userCharactersOn = false;
  // The styled forms are drawn from the user characters, so they go together; otherwise an old
  // shape could still be found.
  styledUserGlyphs.clear();
  style = TextStyle{};
  align = 0;
  leftMargin = 0;
  printWidth = config.widthDots;
  lineSpacing = config.lineSpacing;
  codeTable = 0;
  chinese = config.chineseMode;
  tabStops.clear();
  // Sets 32 stops, one for each 8 font A characters: with a cell 12 dots wide they stand at 96,
  // 192 and so on.
  for (int i = 1; i <= 32; ++i) tabStops.push_back(i * 8 * CellWidth(CellKind::kFontA));
  barHeight = 162;
  barModule = 3;
  hriPosition = 0;
  hriFont = CellKind::kFontA;
  qrModule = 3;
  qrLevel = 0;
  qrModel = 2;
  pdf = Pdf417Options{};
  pdfModule = 3;
  pdfRowHeight = 3;
  pdfErrorRatio = 0;
  bufferedGraphics.reset();
  ClearLine();
}

void Interpreter::State::Emit(PrinterEvent::Kind kind, std::size_t at, std::string detail, int value,
                              int value2) {
  // The handler runs at once, inside the command, so it sees the paper position of that moment.
  // The empty last field is the event's data, which cannot be sent through here.
  if (self.eventHandler_) self.eventHandler_(PrinterEvent{kind, at, std::move(detail), value, value2, {}});
}

void Interpreter::State::Note(std::size_t at, std::string name, std::string meaning) {
  if (!config.explain) return;
  if (self.explainHandler_) {
    self.explainHandler_(ExplainLine{at, std::move(name), std::move(meaning)});
  } else {
    explain.push_back({at, std::move(name), std::move(meaning)});
  }
}

std::size_t Interpreter::State::Unknown(std::size_t at, const std::uint8_t* p, std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += (i ? " " : "") + Hex2(p[i]);
  Emit(PrinterEvent::Kind::kUnknown, at, "unknown command " + bytes);
  Note(at, bytes, "unknown command, skipped");
  return length;
}

// Returns `length` so that a handler can report and leave in one statement. It must not be zero,
// which means kNeedMore, nor more than the bytes at hand, because Consume adds it unchecked.
std::size_t Interpreter::State::Malformed(std::size_t at, const std::string& name, const std::string& why,
                                          std::size_t length) {
  Emit(PrinterEvent::Kind::kMalformed, at, name + ": " + why);
  Note(at, name, why + ", skipped");
  return length;
}

std::size_t Interpreter::State::Fixed(std::size_t at, std::size_t n, std::size_t length, std::string name,
                                      std::string meaning) {
  if (n < length) return kNeedMore;
  Note(at, std::move(name), std::move(meaning));
  return length;
}

std::size_t Interpreter::State::Step(std::size_t at, const std::uint8_t* p, std::size_t n, bool atEnd) {
  const std::uint8_t b = p[0];
  // Comes first because the answers are control characters: CAN would otherwise be taken as the
  // cancel command below.
  if (keyList && KeyListAnswer(at, b)) return 1;
  if (b >= 0x20) return Text(at, p, n, atEnd);
  switch (b) {
    case kLf:
      Note(at, "LF", "print the line and feed " + std::to_string(lineSpacing) + " dots");
      PrintLine(lineSpacing);
      return 1;
    case kCr: Note(at, "CR", "carriage return (the line is printed by LF)"); return 1;
    case kHt:
      Note(at, "HT", "next tab stop");
      NextTab();
      return 1;
    case kFf:
      if (pageMode) {
        Note(at, "FF", "print the page area and go back to standard mode");
        PrintPageArea(false);
        return 1;
      }
      Note(at, "FF", "print the line");
      PrintPendingLine();
      return 1;
    case kCan:
      if (pageMode) {
        Note(at, "CAN", "page area cleared");
        ClearPageArea();
        return 1;
      }
      Note(at, "CAN", "cancel, ignored in standard mode");
      return 1;
    // The command byte must be there before a family handler is called, so that it can read p[1].
    case kDle: return n < 2 ? kNeedMore : Dle(at, p, n);
    case kEsc: return n < 2 ? kNeedMore : Esc(at, p, n);
    case kFs: return n < 2 ? kNeedMore : Fs(at, p, n);
    case kGs: return n < 2 ? kNeedMore : Gs(at, p, n);
    default: Note(at, Hex2(b), "control character, ignored"); return 1;
  }
}

std::size_t Interpreter::State::Consume(const std::uint8_t* p, std::size_t n, bool atEnd) {
  std::size_t used = 0;
  while (used < n) {
    std::size_t step = 0;
    // Unfinished bodies come before Step because their bytes are data: a 0x0A inside a picture is
    // not a line feed.
    if (raster) {
      step = RasterRows(p + used, n - used);
    } else if (graphicsData) {
      step = GraphicsData(p + used, n - used);
    } else if (discardLeft > 0) {
      // Takes the smaller of the two counts, so the cast loses nothing: with 5000 left and 1024 at
      // hand, 3976 remain for later calls.
      step = static_cast<std::size_t>(std::min<std::uint64_t>(discardLeft, n - used));
      discardLeft -= step;
    } else {
      step = Step(offset, p + used, n - used, atEnd);
    }
    if (step == kNeedMore) {
      // The unread bytes are offered again from the same place once more have arrived, so a
      // handler must not change state before it returns kNeedMore.
      if (!atEnd) break;
      // A raster cut short is reported by EndOfStream, which knows how many rows are missing.
      if (!raster) {
        Emit(PrinterEvent::Kind::kTruncated, offset,
             "stream ends inside a command (" + std::to_string(n - used) + " bytes left)");
        Note(offset, Hex2(p[used]), "truncated command, " + std::to_string(n - used) + " bytes skipped");
      }
      step = n - used;
    }
    used += step;
    offset += step;
  }
  return used;
}

void Interpreter::State::EndOfStream() {
  if (raster) {
    Emit(PrinterEvent::Kind::kTruncated, raster->offset,
         "GS v 0: stream ends with " + std::to_string(raster->rowsLeft) + " rows of the picture missing");
    raster.reset();
  }
  if (graphicsData) {
    // Each further colour costs its colour byte as well as its data: 10 bytes left, then 2 colours
    // of 100 bytes, makes 212.
    const std::size_t missing = graphicsData->colourLeft +
                                static_cast<std::size_t>(graphicsData->coloursToCome) * (1 + graphicsData->dataBytes);
    Emit(PrinterEvent::Kind::kTruncated, graphicsData->offset,
         graphicsData->name + ": stream ends " + std::to_string(missing) +
             " bytes before the end of the graphics data; nothing stored");
    graphicsData.reset();
  }
  if (discardLeft > 0) {
    Emit(PrinterEvent::Kind::kTruncated, discardOffset,
         discardName + ": stream ends " + std::to_string(discardLeft) + " bytes before the end of the command");
    discardLeft = 0;
  }
}

Interpreter::Interpreter(PrinterConfig config) : Interpreter(config, nullptr) {}

Interpreter::Interpreter(PrinterConfig config, std::shared_ptr<GlyphCells> glyphs) : config_(config) {
  // Must come before State is made, which keeps a reference to config_ and sizes its page from it.
  if (config_.widthDots < 8) config_.widthDots = 8;
  if (!glyphs) glyphs = std::make_shared<GlyphCells>();
  state_ = std::make_unique<State>(config_, std::move(glyphs), *this);
}

// Defined here because the unique_ptr needs the full State type to delete it, and the public
// header only declares it.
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
  // Consume reads straight from `pending`, so nothing it calls may change that buffer.
  s.pendingStart += s.Consume(s.pending.data() + s.pendingStart, s.pending.size() - s.pendingStart, false);
  // Drops the read part only once it is large and more than half the buffer, so fewer bytes are
  // moved than were read: at 5000 of 9000, 4000 move.
  if (s.pendingStart > 4096 && s.pendingStart * 2 > s.pending.size()) {
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingStart));
    s.pendingStart = 0;
  }
}

void Interpreter::Finish() {
  State& s = *state_;
  s.Consume(s.pending.data() + s.pendingStart, s.pending.size() - s.pendingStart, true);
  // Has to follow the last Consume, which may still complete a picture or a skipped body.
  s.EndOfStream();
  s.pending.clear();
  s.pendingStart = 0;
  s.FinishPage();
}

void Interpreter::KeepNvMemoryOf(Interpreter& before) {
  state_->nvImages = std::move(before.state_->nvImages);
  state_->nvGraphics = std::move(before.state_->nvGraphics);
  // The used count is kept apart from the map, so it has to come along with it.
  state_->nvGraphicsUsed = before.state_->nvGraphicsUsed;
}

const Page& Interpreter::CurrentPage() const { return state_->page; }

std::uint64_t Interpreter::PaperFed() const { return state_->paperFed; }

const std::vector<ExplainLine>& Interpreter::ExplainLines() const { return state_->explain; }

const std::vector<PlacedCell>& Interpreter::PlacedCells() const { return state_->cells; }

RenderResult Render(const std::vector<std::uint8_t>& bytes, PrinterConfig config,
                    std::shared_ptr<GlyphCells> glyphs) {
  RenderResult result;
  Interpreter interpreter(config, std::move(glyphs));
  // The handlers are set before Feed because pages and events are handed over while it runs.
  interpreter.OnPage([&](Page&& page) { result.pages.push_back(std::move(page)); });
  interpreter.OnEvent([&](const PrinterEvent& event) { result.events.push_back(event); });
  interpreter.Feed(bytes);
  interpreter.Finish();
  result.explain = interpreter.ExplainLines();
  result.cells = interpreter.PlacedCells();
  return result;
}

}  // namespace vprinter
