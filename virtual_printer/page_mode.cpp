// The interpreter: page mode (ESC L … FF).
//
// While page mode is on, `page` is the print area seen in the print
// direction: x runs along the characters, y down the lines, so text,
// pictures and codes are laid exactly as in standard mode. The sheet holds
// what earlier directions and areas drew, as the paper will get it; the view
// is turned onto the sheet whenever the direction or the area changes and
// when the page is printed. The paper waits aside meanwhile.
#include <algorithm>
#include <utility>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

namespace {
// Indexed by `pageDirection`, so the order has to match the switch cases in TurnViewOntoSheet and
// TurnViewCellsOntoSheet.
const char* const kDirectionNames[] = {"left to right from the top left", "bottom to top from the bottom left",
                                       "right to left, upside down, from the bottom right",
                                       "top to bottom from the top right"};
}  // namespace

Interpreter::State::PageArea Interpreter::State::DefaultPageArea() const {
  return {0, 0, config.widthDots, kPageModeLength};
}

// In directions 1 and 3 the characters run along the sheet's y axis, so the view's width and
// height are the area's swapped: an area of 200×600 gives a view 600 wide and 200 high.
bool Interpreter::State::SidewaysPage() const { return pageDirection == 1 || pageDirection == 3; }

int Interpreter::State::PageViewWidth() const { return SidewaysPage() ? pageArea.height : pageArea.width; }

int Interpreter::State::PageViewHeight() const { return SidewaysPage() ? pageArea.width : pageArea.height; }

// Takes its size from the direction and area now set, so it has to run again after either changes.
// A baseline of -1 means nothing has been placed yet; PageBaselineFor then sets it from the first
// thing laid.
void Interpreter::State::StartPageView() {
  page = Page(PageViewWidth(), PageViewHeight());
  pageBaseline = -1;
}

// Copies the ink of the view to its place on the sheet and starts an empty view, so a second call
// adds nothing. It reads `pageDirection` and `pageArea` as they were when the view was drawn:
// callers change these only afterwards. With an area of 200×600 at (100, 50) in direction 1, view
// dot (0, 0) lands at (100, 649), the bottom left, and a growing lx climbs the sheet.
void Interpreter::State::TurnViewOntoSheet() {
  const int w = PageViewWidth(), h = PageViewHeight();
  // The page may be shorter than the view, or longer: rows past its end cannot be read, and rows
  // past the area must not reach the sheet.
  const int rows = std::min(h, page.Length());
  const PageArea& a = pageArea;
  // The sheet is made when something is first drawn: entering and leaving
  // page mode costs nothing until then.
  if (page.HasInk() && pageSheet.Empty()) pageSheet = DotBlock(config.widthDots, kPageModeLength);
  bool inked = false;
  for (int ly = 0; ly < rows; ++ly) {
    const std::uint8_t* row = page.Row(ly);
    for (int lx = 0; lx < w; ++lx) {
      if (row[lx >> 3] == 0) {
        // The loop's own ++lx then lands on the next byte: from 8 to 15, then 16.
        lx |= 7;  // a blank byte: on to the next one
        continue;
      }
      // The leftmost dot of a byte is its highest bit.
      if (!((row[lx >> 3] >> (7 - (lx & 7))) & 1)) continue;
      inked = true;
      switch (pageDirection) {
        case 0: pageSheet.Set(a.x + lx, a.y + ly); break;
        case 1: pageSheet.Set(a.x + ly, a.y + a.height - 1 - lx); break;
        case 2: pageSheet.Set(a.x + a.width - 1 - lx, a.y + a.height - 1 - ly); break;
        default: pageSheet.Set(a.x + a.width - 1 - ly, a.y + lx); break;
      }
    }
  }
  if (inked) {
    // The bottom edge of the whole area counts, not the lowest inked dot: an area at y 50 with
    // height 600 makes PrintPageArea lay 650 rows. A value above 0 also implies that the sheet
    // exists.
    pageBottom = std::max(pageBottom, a.y + a.height);
    areaBlank = false;
  }
  TurnViewCellsOntoSheet();
  StartPageView();
}

// Does for the recorded character cells what TurnViewOntoSheet does for dots. Each is first cut to
// the view, and one wholly outside is dropped.
void Interpreter::State::TurnViewCellsOntoSheet() {
  const int w = PageViewWidth(), h = PageViewHeight();
  const PageArea& a = pageArea;
  for (PlacedCell cell : viewCells) {
    const int x0 = std::max(cell.x, 0), y0 = std::max(cell.y, 0);
    const int x1 = std::min(cell.x + cell.width, w), y1 = std::min(cell.y + cell.height, h);
    if (x0 >= x1 || y0 >= y1) continue;
    const int cw = x1 - x0, ch = y1 - y0;
    switch (pageDirection) {
      case 0: cell.x = a.x + x0, cell.y = a.y + y0, cell.width = cw, cell.height = ch; break;
      // A turned rectangle needs its new top left corner, so the far edge x1 is used here. In an
      // area of 200×600 at (100, 50), a cell with x 10 to 22 and y 0 to 24 becomes x 100, y 628,
      // 24 wide and 12 high.
      case 1: cell.x = a.x + y0, cell.y = a.y + a.height - x1, cell.width = ch, cell.height = cw; break;
      case 2: cell.x = a.x + a.width - x1, cell.y = a.y + a.height - y1, cell.width = cw, cell.height = ch; break;
      default: cell.x = a.x + a.width - y1, cell.y = a.y + x0, cell.width = ch, cell.height = cw; break;
    }
    sheetCells.push_back(cell);
  }
  viewCells.clear();
}

// The pending line is printed while `page` is still the paper; only then does the paper move
// aside. Area and direction are left alone, so those set by ESC W and ESC T in standard mode take
// effect here.
void Interpreter::State::EnterPageMode() {
  if (pageMode) return;
  PrintPendingLine();
  pageMode = true;
  paper = std::move(page);
  pageSheet = DotBlock();
  pageBottom = 0;
  areaBlank = true;
  StartPageView();
}

// Drops whatever was not printed: the pending line, the view, the sheet and their cells.
// PrintPageArea therefore lays the sheet on the paper before it calls this.
void Interpreter::State::LeavePageMode() {
  if (!pageMode) return;
  ClearLine();
  pageMode = false;
  page = std::move(paper);
  // `paper` was moved from, so it gets a tiny valid page until page mode is entered again.
  paper = Page(8, 1);
  pageSheet = DotBlock();
  pageBottom = 0;
  viewCells.clear();
  sheetCells.clear();
}

// Needs page mode on, since `paper` holds the real paper only then. The pending line goes into the
// view, the view onto the sheet, and the sheet onto the paper from its current position down. With
// no ink, `pageBottom` is 0 and no row is laid, so the missing sheet is not read.
void Interpreter::State::PrintPageArea(bool stay) {
  PrintPendingLine();
  TurnViewOntoSheet();
  Page& out = paper;
  const int top = out.Position();
  for (int y = 0; y < pageBottom; ++y) out.LayRow(pageSheet.Row(y), pageSheet.width, 0, top + y);
  for (PlacedCell cell : sheetCells) {
    // Until now the cell was placed relative to the sheet; here it gets its page number and its
    // row on the paper. With the paper at row 300, a cell at y 40 ends at 340.
    cell.page = pagesDone;
    cell.y += top;
    cells.push_back(cell);
  }
  sheetCells.clear();
  // Kept because `pageBottom` is reset before the feed needs it.
  const int printed = pageBottom;
  pageSheet = DotBlock();
  pageBottom = 0;
  areaBlank = true;
  // Feed moves `page`: the paper stands in for the view meanwhile.
  std::swap(page, paper);
  Feed(printed);
  std::swap(page, paper);
  if (!stay) LeavePageMode();
}

// Clears the current area only: dots drawn through other areas stay, and a recorded cell goes only
// if it lies wholly inside this one.
void Interpreter::State::ClearPageArea() {
  ClearLine();
  StartPageView();
  viewCells.clear();
  const PageArea& area = pageArea;
  std::erase_if(sheetCells, [&area](const PlacedCell& c) {
    return c.x >= area.x && c.y >= area.y && c.x + c.width <= area.x + area.width &&
           c.y + c.height <= area.y + area.height;
  });
  // `areaBlank` is true only while no ink can lie in the area, which saves the walk over its dots.
  if (areaBlank || pageSheet.Empty()) return;  // nothing to clear: CAN after CAN costs nothing
  areaBlank = true;
  const PageArea& a = pageArea;
  for (int y = a.y; y < a.y + a.height; ++y) {
    for (int x = a.x; x < a.x + a.width; ++x) {
      std::uint8_t& b = pageSheet.Row(y)[x >> 3];
      b = static_cast<std::uint8_t>(b & ~(0x80 >> (x & 7)));
    }
  }
}

// The first thing laid in a fresh view sets the baseline to its own height, so its top is row 0.
// Later calls ignore `height` and return the baseline as it stands.
int Interpreter::State::PageBaselineFor(int height) {
  if (pageBaseline < 0) pageBaseline = height;
  return pageBaseline;
}

// Items stand on a common baseline: with heights 24 and 48 on a first line, the baseline is 48 and
// the tops are 24 and 0. A feed of 30 then moves the baseline to 78; a negative feed counts as 0.
void Interpreter::State::PrintPageLine(int feed) {
  const int baseline = PageBaselineFor(lineHeight);
  const int left = AlignedX(lineX);
  for (const LineItem& item : line) {
    const int top = baseline - item.block->height;
    page.Lay(*item.block, left + item.x, top);
    // Items with character 0 get no cell. The page number stays 0 until PrintPageArea knows it.
    if (config.recordCells && item.character != 0) {
      viewCells.push_back(
          {0, left + item.x, top, item.block->width, item.block->height, item.character, item.twoByte});
    }
  }
  ClearLine();
  pageBaseline = baseline + std::max(feed, 0);
}

// The block's bottom edge rests on the baseline, which is not moved on. Pending text is printed
// first, so it keeps its place before the block.
void Interpreter::State::PrintPageBlock(const DotBlock& block) {
  PrintPendingLine();
  page.Lay(block, AlignedX(block.width), PageBaselineFor(block.height) - block.height);
}

// Lays the pending text at the present baseline but keeps the horizontal position, so a vertical
// move does not send the next character back to the line's start.
void Interpreter::State::LayLineKeepingPosition() {
  if (line.empty()) return;
  const int x = lineX;
  PrintLine(0);
  lineX = x;
}

// Returns the number of bytes used, or kNeedMore when the command is still incomplete. Any second
// byte without a case of its own is read as ESC W, so the caller must pass on only the commands
// handled here.
std::size_t Interpreter::State::PageModeEsc(std::size_t at, const std::uint8_t* p, std::size_t n) {
  switch (p[1]) {
    case 'L':
      if (pageMode) {
        Note(at, "ESC L", "page mode already on");
        return 2;
      }
      EnterPageMode();
      Note(at, "ESC L",
           "page mode: area " + std::to_string(pageArea.width) + "×" + std::to_string(pageArea.height) +
               " dots at (" + std::to_string(pageArea.x) + ", " + std::to_string(pageArea.y) + "), " +
               kDirectionNames[pageDirection]);
      return 2;
    case 'S':
      // Noted before leaving, because LeavePageMode clears the `pageMode` flag that picks the
      // text.
      Note(at, "ESC S", pageMode ? "standard mode: the page area is discarded unprinted" : "standard mode");
      LeavePageMode();
      return 2;
    case kFf:
      if (!pageMode) {
        Note(at, "ESC FF", "page print, ignored in standard mode");
        return 2;
      }
      Note(at, "ESC FF", "print the page area and stay in page mode");
      PrintPageArea(true);
      return 2;
    case 'T': {
      if (n < 3) return kNeedMore;
      // The direction may come as a number or as a digit: 1 and '1' both give 1.
      const int d = p[2] >= '0' ? p[2] - '0' : p[2];
      if (d < 0 || d > 3) return Malformed(at, "ESC T", "direction " + std::to_string(p[2]), 3);
      // Text already sent stays where it was; the position goes to the
      // start of the new direction.
      if (pageMode) {
        PrintPendingLine();
        TurnViewOntoSheet();
      }
      pageDirection = d;
      // TurnViewOntoSheet started a view in the old direction's shape; this one has the new shape.
      if (pageMode) StartPageView();
      Note(at, "ESC T", std::string("print direction ") + kDirectionNames[d] + (pageMode ? "" : " (for page mode)"));
      return 3;
    }
    default: return SetPageArea(at, p, n);
  }
}

std::size_t Interpreter::State::SetPageArea(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 10) return kNeedMore;
  const int x = U16(p + 2), y = U16(p + 4), dx = U16(p + 6), dy = U16(p + 8);
  if (dx == 0 || dy == 0) return Malformed(at, "ESC W", "an area without width or height", 10);
  // With the start inside the page, the cut below leaves at least one dot each way. On a sheet 576
  // wide, x 500 and dx 200 give a width of 76.
  if (x >= config.widthDots || y >= kPageModeLength) {
    return Malformed(at, "ESC W", "area starts outside the page", 10);
  }
  // What is in the view belongs to the old area, so it is turned onto the sheet before `pageArea`
  // changes.
  if (pageMode) {
    PrintPendingLine();
    TurnViewOntoSheet();
  }
  // Beyond the sheet the area is cut to what fits, as printers do.
  pageArea = {x, y, std::min(dx, config.widthDots - x), std::min(dy, kPageModeLength - y)};
  // The new area may overlap ink from an earlier one, so it counts as blank only when there is no
  // sheet at all.
  areaBlank = pageSheet.Empty();
  if (pageMode) StartPageView();
  Note(at, "ESC W",
       "page area " + std::to_string(pageArea.width) + "×" + std::to_string(pageArea.height) + " dots at (" +
           std::to_string(x) + ", " + std::to_string(y) + ")" + (pageMode ? "" : " (for page mode)"));
  return 10;
}

std::size_t Interpreter::State::PageVertical(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 4) return kNeedMore;
  const bool absolute = p[1] == '$';
  const char* name = absolute ? "GS $" : "GS \\";
  // The relative move is signed: 0xFFF6 means 10 dots up.
  const int value = absolute ? U16(p + 2) : static_cast<std::int16_t>(U16(p + 2));
  if (!pageMode) {
    Note(at, name, "page mode vertical position, ignored in standard mode");
    return 4;
  }
  // A baseline not yet set counts as 0. From 100, a move of -10 gives 90.
  const int target = absolute ? value : std::max(pageBaseline, 0) + value;
  if (target < 0 || target >= PageViewHeight()) {
    Note(at, name, "vertical position " + std::to_string(target) + " outside the page area, ignored");
    return 4;
  }
  // Must come before the new baseline is stored, or text already sent would move with it.
  LayLineKeepingPosition();
  pageBaseline = target;
  Note(at, name,
       std::string(absolute ? "vertical position " : "vertical move " + std::to_string(value) + " dots to ") +
           std::to_string(target) + " dots in the page area");
  return 4;
}

}  // namespace vprinter
