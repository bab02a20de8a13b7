#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "interpreter.h"
#include "status_bytes.h"

namespace vprinter {

class GlyphCells;

struct EmulatorConfig {
  PrinterConfig printer;
  PrinterCondition condition;
  std::array<std::uint8_t, 2> softSwitches{0x00, 0x00};                            // banks 0 and 1
  std::vector<std::uint8_t> versionReply{'V', '1', '.', '0', 0x00};                // GS ( A 02 00 00 06
  std::vector<std::uint8_t> nameReply{0x5F, 'P', 'E', 'L', 'V', 'P', 0x00};        // GS I 67
  std::vector<std::uint8_t> makerReply{0x5F, 'P', 'E', 'L', 'C', 'O', 'R', 0x00};  // GS I 66
  std::vector<std::uint8_t> firmwareReply{0x5F, 'V', '1', '.', '0', 0x00};         // GS I 65
  std::filesystem::path pagesDir;  // empty: pages are not written
  // How fast the paper moves, in mm per second; 0 prints everything the
  // moment it arrives.
  double speedMmPerSecond = 0;
  bool automaticStatus = true;  // answers GS a; false: a printer without the feature
  bool paperStatus = true;      // answers GS r; false: a printer that ignores it
  // How many of the latest events and page files Events() and PagesWritten()
  // give: a printer serves for days, so older ones are dropped (and counted)
  // rather than kept for nobody.
  std::size_t recordsKept = 4096;
};

// What the printer is doing, as the control interface's `state` shows it.
struct EmulatorState {
  PrinterCondition condition;
  bool poweredOn = true;
  bool printingStopped = false;
  double printedMm = 0;               // paper printed since the emulator was made
  double waitingMm = 0;               // paper of the data received and not yet printed
  std::optional<double> paperLeftMm;  // until the roll ends (PaperOutAfter)
  std::uint8_t automaticStatus = 0;   // the GS a n in force, 0 when off
};

// The printer behind a line: bytes in, answers out, every finished page
// written as page-NNNN.png into the pages folder. Thread-safe: the line's
// thread feeds it while others read and change its state.
//
// Data is read as it arrives, but it is printed at the paper speed: what it
// asks is done when the paper reaches it. Real-time requests (DLE EOT) and
// the identity, soft-switch and graphics memory requests are answered on
// reception, even while printing is stopped; GS a and GS r wait their turn,
// and pages are written once their paper has come out. Printing stops while
// the paper is out, the cover open or the printer offline; the data waits.
class Emulator {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Emulator(EmulatorConfig config);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Takes the bytes in and returns everything the printer has to send now:
  // the answers to them and whatever else is due (TakeOutput).
  std::vector<std::uint8_t> Receive(const std::uint8_t* bytes, std::size_t length);
  // Prints up to now and returns what the printer has to send: answers,
  // automatic status blocks, in the order they came about.
  std::vector<std::uint8_t> TakeOutput();
  // When printing next reaches something to do (an answer, a page, the end
  // of the roll); nothing when it waits for data or for a stop to end.
  std::optional<Clock::time_point> NextChange() const;
  // Called (from whichever thread made it) when output is waiting or the
  // next change moved, so the line can send it and wait anew. It must not
  // call back into the emulator.
  void OnOutput(std::function<void()> handler);
  // Ends the stream. When all of it has been printed the page in progress
  // is written out, text still waiting for its line feed included; else
  // only the paper printed so far is.
  void Finish();

  // The condition, as a person at the printer changes it. Each change that
  // GS a asked to be told of sends a block.
  void SetCondition(const PrinterCondition& condition);
  void PaperOut();
  // A new roll: printing goes on with the data that waits.
  void PaperIn();
  // The roll ends after this much more paper is printed (0: at once). A
  // printer whose paper is out takes it as a roll of that length.
  void PaperOutAfter(double millimetres);
  void SetPaperNearEnd(bool nearEnd);
  void SetCoverOpen(bool open);
  void SetOffline(bool offline);
  void SetDrawerOpen(bool open);
  // Switched off: the data received and not printed is lost, with the
  // pages it would have finished; the paper already printed of the page in
  // progress is written as a page. The printer starts afresh (modes, GS a
  // off) when switched on; it ignores what it receives while off.
  void PowerOff();
  void PowerOn();
  void PowerCycle();
  // Prints up to now and tells where things stand.
  EmulatorState State();

  std::uint8_t SoftSwitch(int bank) const;
  void SetSoftSwitch(int bank, std::uint8_t value);
  // The latest page files written (config.recordsKept of them), oldest first.
  std::vector<std::filesystem::path> PagesWritten() const;
  // Every page file written since the emulator was made.
  std::size_t PageCount() const;
  // The latest events (config.recordsKept of them), oldest first, and how
  // many older ones were dropped to keep to that.
  std::vector<PrinterEvent> Events() const;
  std::uint64_t EventsDropped() const;
  // Called (with the emulator's lock held, on the thread that printed it)
  // with each page file written.
  void OnPageWritten(std::function<void(const std::filesystem::path&)> handler);

 private:
  // A page the interpreter finished: written once the paper reaches its end.
  struct FinishedPage {
    Page page;
    std::uint64_t start;  // where its paper begins
  };
  // Something done once the paper reaches `position` (dots since start).
  struct Waiting {
    std::uint64_t position;
    std::variant<PrinterEvent, FinishedPage> what;
  };

  void StartInterpreter();
  void Answer(const PrinterEvent& event);
  void Queue(const PrinterEvent& request);
  void QueuePage(Page&& page);
  void Carry(const Waiting& waiting);
  void CarryRequest(const PrinterEvent& request);
  void WritePage(const Page& page);
  // Prints up to `now`: moves the paper, does what it reaches, ends the roll.
  void Advance(Clock::time_point now);
  void CarryReached();
  std::uint64_t Parsed() const;
  double DotsPerSecond() const;
  // Writes the part of the paper printed on the page it is in, then
  // forgets everything not yet printed.
  void TearOffPrinted();
  void ChangeCondition(const std::function<void(PrinterCondition&)>& change);
  void SetConditionFlag(bool PrinterCondition::*flag, bool on);
  void SendOutput(const std::vector<std::uint8_t>& bytes);
  void Notify();

  EmulatorConfig config_;
  mutable std::mutex mutex_;
  std::shared_ptr<GlyphCells> glyphs_;
  std::unique_ptr<Interpreter> interpreter_;
  std::uint64_t base_ = 0;       // paper printed before the interpreter was (re)started
  std::uint64_t pageStart_ = 0;  // where the interpreter's page in progress begins
  double printed_ = 0;           // dots printed since start
  std::optional<double> rollEnd_;
  Clock::time_point lastAdvance_;
  std::deque<Waiting> waiting_;
  bool poweredOn_ = true;
  std::uint8_t automaticStatus_ = 0;
  std::vector<std::uint8_t> output_;
  std::deque<PrinterEvent> events_;
  std::uint64_t eventsDropped_ = 0;
  std::deque<std::filesystem::path> pages_;
  std::size_t pageCount_ = 0;
  std::function<void(const std::filesystem::path&)> pageWritten_;
  std::function<void()> outputWaiting_;
};

}  // namespace vprinter

#include "emulator_line.h"
