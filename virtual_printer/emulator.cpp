/*
 * Models a printer that reads its data at once but prints it at paper speed. Received bytes go to
 * an interpreter, whose callbacks either answer straight into output_ or put work into waiting_,
 * tagged with the paper position at which it falls due. Advance moves printed_ on by the elapsed
 * time and carries that work out on the way. The setters for paper, cover and the other conditions
 * call Advance first, so time already past is printed under the old condition. Private helpers
 * expect mutex_ to be held. Positions count dots since the emulator was made, across power cycles.
 */
#include "emulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "glyphs.h"
#include "png_output.h"

namespace vprinter {

namespace {

constexpr double kDotsPerMm = 8;  // 203 dpi

double Millimetres(double dots) { return dots / kDotsPerMm; }

// Appends, dropping the oldest beyond `kept`; true when one was dropped.
template <typename T>
bool KeepLatest(std::deque<T>& records, T record, std::size_t kept) {
  // With `kept` 0 the record just added is itself dropped, so the deque stays empty and the result
  // is true.
  records.push_back(std::move(record));
  if (records.size() <= kept) return false;
  records.pop_front();
  return true;
}

}  // namespace

Emulator::Emulator(EmulatorConfig config)
    : config_(std::move(config)), glyphs_(std::make_shared<GlyphCells>()), lastAdvance_(Clock::now()) {
  if (!config_.pagesDir.empty()) std::filesystem::create_directories(config_.pagesDir);
  StartInterpreter();
}

Emulator::~Emulator() = default;

void Emulator::StartInterpreter() {
  // The glyph cells are shared, not owned by one interpreter, so the one made at power-off goes on
  // using them. Both handlers run while the lock is held and must not take it again.
  interpreter_ = std::make_unique<Interpreter>(config_.printer, glyphs_);
  interpreter_->OnEvent([this](const PrinterEvent& event) { Answer(event); });
  interpreter_->OnPage([this](Page&& page) { QueuePage(std::move(page)); });
}

// ---- data in, answers out ----------------------------------------------------

std::vector<std::uint8_t> Emulator::Receive(const std::uint8_t* bytes, std::size_t length) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  // Up to now first: an idle printer starts on the new data now, not when
  // it last printed.
  Advance(now);
  if (poweredOn_) interpreter_->Feed(bytes, length);
  // Adds no printing time for the new bytes. It matters at speed 0, where the data just parsed is
  // printed here and its answers leave with this call.
  Advance(now);
  return std::exchange(output_, {});
}

std::vector<std::uint8_t> Emulator::TakeOutput() {
  std::lock_guard lock(mutex_);
  Advance(Clock::now());
  return std::exchange(output_, {});
}

void Emulator::OnOutput(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  outputWaiting_ = std::move(handler);
}

void Emulator::Notify() {
  // Runs with the lock held. mutex_ is not recursive, so a handler calling back into the emulator
  // could deadlock.
  if (outputWaiting_) outputWaiting_();
}

void Emulator::SendOutput(const std::vector<std::uint8_t>& bytes) {
  output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// Runs inside Feed, with the lock held. Real-time requests and the
// identity, soft-switch and graphics memory requests are answered at once; GS a and GS r
// wait until the paper before them is printed.
void Emulator::Answer(const PrinterEvent& event) {
  if (KeepLatest(events_, event, config_.recordsKept)) ++eventsDropped_;
  switch (event.kind) {
    case PrinterEvent::Kind::kStatusRequest:
      // As things stand now: the paper before it may have run out meanwhile.
      Advance(Clock::now());
      // Another value gets no byte, though the event has been recorded.
      if (event.value >= 1 && event.value <= 4) SendOutput({StatusByte(config_.condition, event.value)});
      break;
    case PrinterEvent::Kind::kSoftSwitchRead:
      // The mask keeps the index inside the two-entry array: bank 3 would read entry 1.
      SendOutput({config_.softSwitches[static_cast<std::size_t>(event.value & 1)]});
      break;
    case PrinterEvent::Kind::kSoftSwitchWrite:
      config_.softSwitches[static_cast<std::size_t>(event.value & 1)] =
          static_cast<std::uint8_t>(event.value2);
      break;
    case PrinterEvent::Kind::kVersionRequest: SendOutput(config_.versionReply); break;
    case PrinterEvent::Kind::kGraphicsMemoryRequest:
      SendOutput(GraphicsMemoryReply(event.value, static_cast<std::uint64_t>(event.value2)));
      break;
    case PrinterEvent::Kind::kGraphicsKeyList: SendOutput(KeyCodeListReply(event.data, event.value != 0)); break;
    case PrinterEvent::Kind::kNameRequest:
      // The text answers of GS I; the others it does not know and ignores.
      if (event.value == 0x41) SendOutput(config_.firmwareReply);
      if (event.value == 0x42) SendOutput(config_.makerReply);
      if (event.value == 0x43) SendOutput(config_.nameReply);
      break;
    case PrinterEvent::Kind::kAutomaticStatus:
      if (config_.automaticStatus) Queue(event);
      break;
    case PrinterEvent::Kind::kPaperStatusRequest:
      if (config_.paperStatus) Queue(event);
      break;
    default: break;
  }
}

// Runs inside Feed, with the lock held. What is due at once is done at once,
// before the commands after it (answers keep the order of their requests).
void Emulator::Queue(const PrinterEvent& request) {
  // Due where the paper of the commands before it ends: with 400 dots parsed and 250 printed, the
  // request waits for 150 more.
  waiting_.push_back({Parsed(), request});
  Advance(Clock::now());
}

// Runs inside Feed or Finish, with the lock held.
void Emulator::QueuePage(Page&& page) {
  const std::uint64_t end = Parsed();
  // Two pages of 800 and 400 dots get the ranges 0 to 800 and 800 to 1200. The start is kept so
  // that TearOffPrinted can tell how much of a page is out.
  waiting_.push_back({end, FinishedPage{std::move(page), pageStart_}});
  pageStart_ = end;
  Advance(Clock::now());
}

void Emulator::Carry(const Waiting& waiting) {
  if (const auto* request = std::get_if<PrinterEvent>(&waiting.what)) {
    CarryRequest(*request);
  } else {
    WritePage(std::get<FinishedPage>(waiting.what).page);
  }
}

void Emulator::CarryRequest(const PrinterEvent& request) {
  if (request.kind == PrinterEvent::Kind::kAutomaticStatus) {
    // The new mask counts only from here, when the paper has reached the request. Zero turns the
    // reports off and sends nothing; another value sends the present state as a first block.
    automaticStatus_ = static_cast<std::uint8_t>(request.value);
    if (automaticStatus_ != 0) {
      const AutomaticStatusBlock block = MakeAutomaticStatusBlock(config_.condition);
      SendOutput({block.begin(), block.end()});
    }
  } else if (const auto reply = PaperStatusByte(config_.condition, request.value)) {
    SendOutput({*reply});
  }
}

void Emulator::WritePage(const Page& page) {
  if (config_.pagesDir.empty()) return;
  char name[32];
  // Four digits are a minimum: page 10000 simply gets a longer name, and the buffer holds even a
  // 20-digit number.
  std::snprintf(name, sizeof name, "page-%04zu.png", pageCount_ + 1);
  const std::filesystem::path path = config_.pagesDir / name;
  WritePng(page, path.string());
  // Counted after the write, so if WritePng throws, the next page takes the same number.
  ++pageCount_;
  KeepLatest(pages_, path, config_.recordsKept);
  if (pageWritten_) pageWritten_(path);
}

// ---- the paper's progress ----------------------------------------------------

std::uint64_t Emulator::Parsed() const { return base_ + interpreter_->PaperFed(); }

double Emulator::DotsPerSecond() const { return config_.speedMmPerSecond * kDotsPerMm; }

void Emulator::CarryReached() {
  // Entries are queued with growing positions, so looking at the front is enough. Equality counts
  // as reached.
  while (!waiting_.empty() && !PrintingStopped(config_.condition) &&
         static_cast<double>(waiting_.front().position) <= printed_) {
    const Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    Carry(next);
  }
}

// Moves the paper milestone by milestone (the next thing waiting, the end
// of the roll, the end of the data) so that what lies on the way is done in
// order, and a stop met on the way holds the rest.
void Emulator::Advance(Clock::time_point now) {
  const double rate = DotsPerSecond();
  while (poweredOn_) {
    CarryReached();
    // Checked after CarryReached, so work due exactly where the roll ends is still done. Clearing
    // rollEnd_ first makes the end happen once.
    if (rollEnd_ && printed_ >= *rollEnd_) {
      rollEnd_.reset();
      ChangeCondition([](PrinterCondition& c) { c.paperEnd = true; });
    }
    if (PrintingStopped(config_.condition)) break;
    double goal = static_cast<double>(Parsed());
    if (rollEnd_) goal = std::min(goal, *rollEnd_);
    if (!waiting_.empty()) goal = std::min(goal, static_cast<double>(waiting_.front().position));
    if (printed_ >= goal) break;
    // Without a speed the clock plays no part, but the paper still goes from goal to goal, so a
    // roll end on the way stops it.
    if (rate <= 0) {
      printed_ = goal;
      continue;
    }
    // `now` can lie before lastAdvance_, because the callbacks inside Feed advance with a later
    // clock reading; the clamp keeps the paper from moving back.
    const double reach = std::max(0.0, std::chrono::duration<double>(now - lastAdvance_).count() * rate);
    if (printed_ + reach < goal) {
      printed_ += reach;
      break;
    }
    // Only the time needed to reach the goal is used up. At 800 dots per second, with one second
    // elapsed, a page due at 400 and 1000 dots parsed, the first round takes half a second to
    // reach 400; the next spends the rest and stops at 800.
    lastAdvance_ +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>((goal - printed_) / rate));
    printed_ = goal;
  }
  // Reached on every way out, so time spent idle, stopped or switched off is not later counted as
  // printing time.
  lastAdvance_ = now;
}

std::optional<Emulator::Clock::time_point> Emulator::NextChange() const {
  std::lock_guard lock(mutex_);
  if (!poweredOn_ || PrintingStopped(config_.condition)) return std::nullopt;
  const double parsed = static_cast<double>(Parsed());
  std::optional<double> goal;
  if (!waiting_.empty()) goal = static_cast<double>(waiting_.front().position);
  // A roll end beyond the parsed data is left out, since the paper stops for lack of data before
  // reaching it.
  if (rollEnd_ && *rollEnd_ <= parsed) goal = std::min(goal.value_or(*rollEnd_), *rollEnd_);
  if (!goal) return std::nullopt;
  const double rate = DotsPerSecond();
  // Times are reckoned from lastAdvance_, as nothing is printed here, so the result may already be
  // past, meaning at once. With 400 of 800 dots printed at 800 per second it is half a second
  // after lastAdvance_.
  if (rate <= 0 || *goal <= printed_) return lastAdvance_;
  return lastAdvance_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>((*goal - printed_) / rate));
}

void Emulator::TearOffPrinted() {
  std::optional<Page> torn;
  const auto printedRows = [this](std::uint64_t start) {
    // A started dot row is cut off: a page starting at 800 with 1000.5 printed gives 200 rows. The
    // upper bound keeps the conversion within int.
    return static_cast<int>(std::min<double>(printed_ - static_cast<double>(start), 1 << 30));
  };
  const auto page = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) {
    return std::holds_alternative<FinishedPage>(w.what);
  });
  // Pages already reached have left waiting_, so the first one found is the one now coming out. If
  // none waits, it is the interpreter's page in progress.
  if (page != waiting_.end()) {
    const FinishedPage& finished = std::get<FinishedPage>(page->what);
    if (printed_ > static_cast<double>(finished.start)) torn = finished.page.Top(printedRows(finished.start));
  } else if (printed_ > static_cast<double>(pageStart_)) {
    torn = interpreter_->CurrentPage().Top(printedRows(pageStart_));
  }
  // Cleared only now, because `finished` refers to an entry in it.
  waiting_.clear();
  if (torn && torn->Length() > 0) WritePage(*torn);
}

void Emulator::Finish() {
  std::lock_guard lock(mutex_);
  Advance(Clock::now());
  if (!poweredOn_) return;
  const bool allPrinted =
      !PrintingStopped(config_.condition) && waiting_.empty() && printed_ >= static_cast<double>(Parsed());
  if (!allPrinted) {
    TearOffPrinted();
    return;
  }
  // The line still in the buffer comes out as the printer stops.
  interpreter_->Finish();
  // The last line's paper counts as printed at once, whatever the speed, so CarryReached can write
  // the page it ends.
  printed_ = std::max(printed_, static_cast<double>(Parsed()));
  CarryReached();
}

// ---- the condition -----------------------------------------------------------

void Emulator::ChangeCondition(const std::function<void(PrinterCondition&)>& change) {
  // Blocks are compared before and after the change, and one is sent only if a kind selected by
  // automaticStatus_ differs. While switched off the change is kept but not reported.
  const AutomaticStatusBlock before = MakeAutomaticStatusBlock(config_.condition);
  change(config_.condition);
  const AutomaticStatusBlock after = MakeAutomaticStatusBlock(config_.condition);
  if (poweredOn_ && (ChangedKinds(before, after) & automaticStatus_) != 0)
    SendOutput({after.begin(), after.end()});
}

void Emulator::SetCondition(const PrinterCondition& condition) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  Advance(now);
  ChangeCondition([&condition](PrinterCondition& c) { c = condition; });
  // The change may have ended a stop. At speed 0 the data held back is printed here, without
  // waiting for the next call.
  Advance(now);
  Notify();
}

void Emulator::PaperOut() {
  std::lock_guard lock(mutex_);
  Advance(Clock::now());
  rollEnd_.reset();
  ChangeCondition([](PrinterCondition& c) { c.paperEnd = true; });
  Notify();
}

void Emulator::PaperIn() {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  Advance(now);
  rollEnd_.reset();
  ChangeCondition([](PrinterCondition& c) { c.paperEnd = false; });
  Advance(now);
  Notify();
}

void Emulator::PaperOutAfter(double millimetres) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  Advance(now);
  // Measured from the paper printed so far: 10 mm at dot 400 ends the roll at 480. Zero or less
  // ends it in the Advance below.
  rollEnd_ = printed_ + std::max(0.0, millimetres) * kDotsPerMm;
  ChangeCondition([](PrinterCondition& c) { c.paperEnd = false; });
  Advance(now);
  Notify();
}

void Emulator::SetPaperNearEnd(bool nearEnd) { SetConditionFlag(&PrinterCondition::paperNearEnd, nearEnd); }

void Emulator::SetCoverOpen(bool open) { SetConditionFlag(&PrinterCondition::coverOpen, open); }

void Emulator::SetOffline(bool offline) { SetConditionFlag(&PrinterCondition::offline, offline); }

void Emulator::SetDrawerOpen(bool open) { SetConditionFlag(&PrinterCondition::drawerPinHigh, open); }

// The pointer to member lets the four setters share one order: print up to now, change, go on,
// notify.
void Emulator::SetConditionFlag(bool PrinterCondition::*flag, bool on) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  Advance(now);
  ChangeCondition([flag, on](PrinterCondition& c) { c.*flag = on; });
  Advance(now);
  Notify();
}

// ---- power -------------------------------------------------------------------

void Emulator::PowerOff() {
  std::lock_guard lock(mutex_);
  if (!poweredOn_) return;
  Advance(Clock::now());
  // Must come before the interpreter is replaced, as it may need its current page and the old
  // pageStart_.
  TearOffPrinted();
  // The next paper starts where the printed paper ends; the rest of a line
  // cut short is lost with the data.
  base_ = static_cast<std::uint64_t>(std::ceil(printed_));
  printed_ = static_cast<double>(base_);
  pageStart_ = base_;
  // The old interpreter is kept alive until its NV memory has been taken over.
  const std::unique_ptr<Interpreter> before = std::move(interpreter_);
  StartInterpreter();
  interpreter_->KeepNvMemoryOf(*before);
  // Reports and unsent answers go, while rollEnd_, the soft switches and the paper and cover
  // conditions outlast the power-off.
  automaticStatus_ = 0;
  output_.clear();
  poweredOn_ = false;
  Notify();
}

void Emulator::PowerOn() {
  std::lock_guard lock(mutex_);
  if (poweredOn_) return;
  poweredOn_ = true;
  config_.condition.offline = false;
  // Restarts the clock, so the time spent off moves no paper.
  lastAdvance_ = Clock::now();
  Advance(lastAdvance_);
  Notify();
}

void Emulator::PowerCycle() {
  // No lock is taken here, because both calls take it themselves.
  PowerOff();
  PowerOn();
}

EmulatorState Emulator::State() {
  std::lock_guard lock(mutex_);
  Advance(Clock::now());
  // Advance may have produced answers that this call does not return, so the handler is told to
  // fetch them.
  if (!output_.empty()) Notify();
  EmulatorState state;
  state.condition = config_.condition;
  state.poweredOn = poweredOn_;
  state.printingStopped = PrintingStopped(config_.condition);
  state.printedMm = Millimetres(printed_);
  state.waitingMm = Millimetres(std::max(0.0, static_cast<double>(Parsed()) - printed_));
  if (rollEnd_) state.paperLeftMm = Millimetres(*rollEnd_ - printed_);
  state.automaticStatus = automaticStatus_;
  return state;
}

// ---- settings and records ----------------------------------------------------

std::uint8_t Emulator::SoftSwitch(int bank) const {
  std::lock_guard lock(mutex_);
  return config_.softSwitches[static_cast<std::size_t>(bank & 1)];
}

void Emulator::SetSoftSwitch(int bank, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  config_.softSwitches[static_cast<std::size_t>(bank & 1)] = value;
}

std::vector<std::filesystem::path> Emulator::PagesWritten() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so the caller can read the list while printing goes on.
  return {pages_.begin(), pages_.end()};
}

std::size_t Emulator::PageCount() const {
  std::lock_guard lock(mutex_);
  return pageCount_;
}

std::vector<PrinterEvent> Emulator::Events() const {
  std::lock_guard lock(mutex_);
  return {events_.begin(), events_.end()};
}

std::uint64_t Emulator::EventsDropped() const {
  std::lock_guard lock(mutex_);
  return eventsDropped_;
}

void Emulator::OnPageWritten(std::function<void(const std::filesystem::path&)> handler) {
  std::lock_guard lock(mutex_);
  // An empty handler turns the calls off, as WritePage tests it first.
  pageWritten_ = std::move(handler);
}

}  // namespace vprinter
