// pelcor status: the printer's state by name, or as JSON for programs; with
// --watch, one line for each change until interrupted.
#include <signal.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "printer_state_words.h"
#include "subcommand.h"
#include "transfer.h"

namespace pelcor_cli {

namespace {

constexpr std::string_view kName = "status";
// How long one wait for a change lasts before an interruption is looked
// for: the time Ctrl-C may take to end a watch.
constexpr std::int32_t kWaitSliceMs = 100;

void PrintHelp() {
  std::cout <<
      "Usage: pelcor status --to ADDRESS [--profile NAME] [--json]\n"
      "       pelcor status --to ADDRESS [--profile NAME] --watch [--json] [--interval MS]\n"
      "\n"
      "Asks the printer for its four real-time status bytes and names what they\n"
      "say: online, cover, paper, drawer and errors. --json writes one JSON object\n"
      "instead, with the four bytes as received under \"raw\".\n"
      "\n"
      "--watch writes the state as it is, then one line for each change, until\n"
      "interrupted (Ctrl-C or SIGTERM). Each line has the time, the change's\n"
      "number, where it came from (automatic status: the printer's own report;\n"
      "polling: status requests; link: the link failed or came back) and the\n"
      "state. With --json each line is one JSON object, with \"sequence\",\n"
      "\"source\", \"linkUp\" and \"time\" besides the state. Where the printer does\n"
      "not report changes itself it is asked every --interval MS (20 to 60000,\n"
      "200 unless given).\n"
      "\n"
      "Exit status: 0 the printer answered (--watch: interrupted), 1 it did not\n"
      "(or the link failed), 2 bad usage.\n";
}

void PrintText(const ZqPrinterState& state) {
  for (const StateWord& word : StateWords(state)) {
    const std::string label = std::string(word.label) + ":";
    // Pads the label to nine columns so that the values line up: a label of six characters with
    // its colon gets three blanks. One of nine or more still gets a single blank.
    std::cout << label << std::string(label.size() < 9 ? 9 - label.size() : 1, ' ') << word.value << "\n";
  }
}

void PrintJson(const ZqPrinterState& state) { std::cout << "{" << StateJsonMembers(state) << "}\n"; }

struct Options {
  std::string address;
  std::string profile;
  bool json = false;
  bool watch = false;
  // Unset means the user gave no interval, which ParseOptions needs to know for its check against
  // --watch. StartWatching then passes 0.
  std::optional<std::int32_t> intervalMs;
};

// Digits only, so signs and blanks are refused. Nine digits at most keep the value within
// 999999999, which fits 32 bits, so std::stol cannot throw and the cast loses nothing. The range
// is not checked here: the library's refusal is turned into a usage error by StartWatching.
std::optional<std::int32_t> ParseMilliseconds(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(std::stol(text));
}

// Fills options and returns the first problem found, or nothing when all is well. Rules that
// involve several options wait until the loop has ended, so --interval may stand before --watch.
std::optional<std::string> ParseOptions(const Arguments& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--watch") {
      options.watch = true;
    } else if (arg == "--to" || arg == "--profile" || arg == "--interval") {
      if (!hasValue) return arg + (arg == "--to" ? " needs an address" : arg == "--profile" ? " needs a name" : " needs milliseconds");
      const std::string& value = args[++i];
      if (arg == "--to") options.address = value;
      if (arg == "--profile") options.profile = value;
      // Stores and tests in one step: text that is no number leaves the option unset and ends the
      // parsing with the message.
      if (arg == "--interval" && !(options.intervalMs = ParseMilliseconds(value))) {
        return "--interval takes milliseconds, 20 to 60000";
      }
    } else {
      return "unknown option '" + arg + "'";
    }
  }
  if (options.address.empty()) return "--to ADDRESS is required";
  if (options.intervalMs && !options.watch) return "--interval goes with --watch";
  return std::nullopt;
}

int QueryOnce(const Options& options) {
  ZqLink* link = nullptr;
  if (const int status = OpenLinkWithProfile(kName, options.address, options.profile, &link); status != 0) {
    return status;
  }
  ZqPrinterState state{};
  const std::int32_t answered = ZqQueryPrinterState(link, &state);
  // Closed before the answer is looked at, so both outcomes release the link. The state is a local
  // copy and can still be printed afterwards.
  ZqCloseLink(link);
  if (answered != ZQ_STATUS_OK) {
    std::cerr << "pelcor status: the printer at " << options.address << " does not answer\n";
    return 1;
  }
  options.json ? PrintJson(state) : PrintText(state);
  return 0;
}

// ---- --watch ----------------------------------------------------------------

const char* SourceWords(std::int32_t source) {
  switch (source) {
    case ZQ_STATE_FROM_AUTOMATIC_STATUS: return "automatic status";
    case ZQ_STATE_FROM_POLLING: return "polling";
    case ZQ_STATE_FROM_LINK: return "link";
    default: return "unknown";
  }
}

// Kept apart from SourceWords because programs compare these values: "automatic-status" has a
// hyphen here and a blank there. Changing one breaks its readers.
const char* SourceJson(std::int32_t source) {
  switch (source) {
    case ZQ_STATE_FROM_AUTOMATIC_STATUS: return "automatic-status";
    case ZQ_STATE_FROM_POLLING: return "polling";
    case ZQ_STATE_FROM_LINK: return "link";
    default: return "unknown";
  }
}

// Local time to the millisecond: "2026-05-01 12:03:04.123", or for JSON
// ISO 8601 with the offset, "2026-05-01T12:03:04.123+02:00".
std::string TimeNow(bool iso) {
  // A single clock reading supplies both the seconds and the milliseconds. Two readings could fall
  // on either side of a second and give a time that never was.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Only the part below a second is kept: 5123 ms since the epoch leaves 123, printed as ".123".
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &local);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
  std::string result = std::string(text) + fraction;
  if (iso) {
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);  // +0200
    const std::string offset = zone;
    // ISO 8601 in this form wants a colon in the offset: "+0200" is cut into "+02" and "00" and
    // becomes "+02:00". Any other length, such as the empty text of an unknown zone, is added as
    // it is.
    result += offset.size() == 5 ? offset.substr(0, 3) + ":" + offset.substr(3) : offset;
  }
  return result;
}

// The time written is that of the printing, not one carried by the change, so a change that waited
// to be fetched shows a later time.
void PrintChange(const ZqStateChange& change, bool json) {
  if (json) {
    // StateJsonMembers gives members without braces, which lets this line add its own behind them
    // in the same object, where PrintJson closes it at once.
    std::cout << "{" << StateJsonMembers(change.state) << ", \"sequence\": " << change.sequence
              << ", \"source\": \"" << SourceJson(change.source) << "\", \"linkUp\": "
              << (change.linkUp ? "true" : "false") << ", \"time\": \"" << TimeNow(true) << "\"}";
  } else {
    // With the link down the text form leaves the state out altogether, while the JSON form writes
    // the state and linkUp side by side.
    std::cout << TimeNow(false) << "  #" << change.sequence << "  " << SourceWords(change.source) << "  "
              << (change.linkUp ? StateInOneLine(change.state) : "the link is down");
  }
  // A line at a time, whole, also into a pipe.
  std::cout << std::endl;
}

// SIGINT and SIGTERM are blocked in every thread (the library's are made
// after this, and inherit it) and taken between waits: an interruption ends
// the watch at a known place instead of in the middle of a call.
sigset_t BlockEndingSignals() {
  // The set is returned so that EndingSignalPending asks for exactly the signals blocked here.
  // Adding a signal in this place is enough for both.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  return ending;
}

// The zero timeout makes this a look without waiting: sigtimedwait gives the signal's number, or
// -1 when none is pending. It also takes the signal, so a second call would not see it again. The
// signals must be blocked beforehand, or their default action ends the program first.
bool EndingSignalPending(const sigset_t& ending) {
  const timespec none{0, 0};
  return ::sigtimedwait(&ending, nullptr, &none) > 0;
}

// Turns the library's status into an exit status: 0 when the watch runs, 2 for an interval it
// refuses, 1 for the rest. The message is already written when this returns. No callback is given,
// as Watch fetches the changes itself.
int StartWatching(ZqLink* link, const Options& options) {
  const std::int32_t status = ZqWatchPrinterState(link, options.intervalMs.value_or(0), nullptr, nullptr);
  if (status == ZQ_STATUS_OK) return 0;
  if (status == ZQ_STATUS_INVALID_ARGUMENT) return UsageError(kName, "--interval takes 20 to 60000 ms");
  if (status == ZQ_STATUS_NOT_DONE) {
    std::cerr << "pelcor status: the printer at " << options.address
              << " reports no state (neither by itself nor when asked): nothing to watch\n";
  } else {
    std::cerr << "pelcor status: cannot watch the printer at " << options.address << " (status " << status
              << ")\n";
  }
  return 1;
}

int Watch(const Options& options) {
  // A Ctrl-C during the opening of the link stays pending from here on and is found by the first
  // check of the loop.
  const sigset_t ending = BlockEndingSignals();
  ZqLink* link = nullptr;
  if (const int status = OpenLinkWithProfile(kName, options.address, options.profile, &link); status != 0) {
    return status;
  }
  const int started = StartWatching(link, options);
  // Kept apart from started, since a watch that began and failed later still has to be stopped
  // below, while one that never began must not be.
  int result = started;
  std::uint64_t lastSequence = 0;
  // The signal is looked for before each wait. As one wait lasts at most kWaitSliceMs, a quiet
  // printer does not hold up the end, and an interruption leaves result at 0.
  while (result == 0 && !EndingSignalPending(ending)) {
    ZqStateChange change{};
    const std::int32_t got = ZqWaitPrinterState(link, &change, kWaitSliceMs);
    if (got == ZQ_STATUS_OK) {
      // A jump in the numbers shows lost changes: after 4, a 7 means 7 - 4 - 1 = 2 are missing.
      // Zero stands for nothing received yet, so the first change is not compared, whatever its
      // number.
      if (lastSequence != 0 && change.sequence > lastSequence + 1) {
        std::cerr << "pelcor status: " << change.sequence - lastSequence - 1
                  << " changes came faster than they were written and are left out\n";
      }
      lastSequence = change.sequence;
      PrintChange(change, options.json);
      // Nobody reads any more (a pipe closed where SIGPIPE is ignored).
      if (!std::cout) result = 1;
    } else if (got != ZQ_STATUS_NOT_DONE) {
      // ZQ_STATUS_NOT_DONE does not come here: it is a slice that passed without a change, and the
      // loop goes round again. Any other status ends the watch.
      std::cerr << "pelcor status: the watch of " << options.address << " ended (status " << got << ")\n";
      result = 1;
    }
  }
  // The watch is stopped while its link is still open, hence before the close.
  if (started == 0) ZqStopWatchingPrinterState(link);
  ZqCloseLink(link);
  return result;
}

}  // namespace

int RunStatus(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (const std::optional<std::string> problem = ParseOptions(args, options)) return UsageError(kName, *problem);
  return options.watch ? Watch(options) : QueryOnce(options);
}

}  // namespace pelcor_cli
