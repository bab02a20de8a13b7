/*
 * Turns one printer state snapshot into text, either as labelled words for people or as JSON
 * members for programs. The word list is built once per call, and the one-line form joins that
 * same list, so both give the same wording. The JSON form bypasses the words and writes the
 * state's fields directly. The functions keep nothing between calls and do not change the state.
 */
#include "printer_state_words.h"

#include <cstdint>

namespace pelcor_cli {

namespace {

const char* YesNo(bool value) { return value ? "true" : "false"; }

// Out is tested before near end, so a state with both bits set reads "out".
std::string PaperText(const ZqPrinterState& s) {
  const std::int32_t why = ZqPrinterStateReasons(&s);
  if ((why & ZQ_NOT_READY_PAPER_OUT) != 0) return "out";
  return (why & ZQ_WARN_PAPER_NEAR_END) != 0 ? "near its end" : "present";
}

std::string ErrorText(const ZqPrinterState& s) {
  std::string errors;
  const auto add = [&](bool set, const char* name) {
    if (set) errors += (errors.empty() ? "" : ", ") + std::string(name);
  };
  add(s.cutterError, "cutter");
  add(s.unrecoverableError, "unrecoverable");
  add(s.autoRecoverableError, "auto-recoverable (e.g. head too hot)");
  // Must stay the last add: the general flag is named just when no specific error was. With error
  // and cutterError both set, the result is "cutter".
  add(s.error && errors.empty(), "error reported");
  return errors.empty() ? "none" : errors;
}

}  // namespace

std::vector<StateWord> StateWords(const ZqPrinterState& s) {
  return {{"online", s.online ? "yes" : "no"},
          {"cover", s.coverOpen ? "open" : "closed"},
          {"paper", PaperText(s)},
          {"drawer", std::string("pin 3 ") + (s.drawerPinHigh ? "high" : "low")},
          {"feed", s.feedButtonPressed ? "button pressed" : "idle"},
          {"errors", ErrorText(s)}};
}

std::string StateInOneLine(const ZqPrinterState& state) {
  std::string line;
  for (const StateWord& word : StateWords(state)) {
    line += (line.empty() ? "" : ", ") + std::string(word.label) + ": " + word.value;
  }
  return line;
}

std::string StateJsonMembers(const ZqPrinterState& s) {
  std::string members;
  // Each flag leaves a trailing ", ", so something must follow the last one. The raw array does,
  // and ends the text without a comma.
  const auto flag = [&](const char* name, bool value) {
    members += "\"" + std::string(name) + "\": " + YesNo(value) + ", ";
  };
  flag("online", s.online);
  flag("coverOpen", s.coverOpen);
  flag("paperNearEnd", s.paperNearEnd);
  flag("paperEnd", s.paperEnd);
  flag("paperEndStop", s.paperEndStop);
  flag("drawerPinHigh", s.drawerPinHigh);
  flag("feedButtonPressed", s.feedButtonPressed);
  flag("error", s.error);
  flag("cutterError", s.cutterError);
  flag("unrecoverableError", s.unrecoverableError);
  flag("autoRecoverableError", s.autoRecoverableError);
  members += "\"raw\": [" + std::to_string(s.raw[0]) + ", " + std::to_string(s.raw[1]) + ", " +
             std::to_string(s.raw[2]) + ", " + std::to_string(s.raw[3]) + "]";
  return members;
}

}  // namespace pelcor_cli
