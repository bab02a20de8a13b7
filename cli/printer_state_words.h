#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pelcor.h"

namespace pelcor_cli {

// One thing the printer's state says, as `pelcor status` names it:
// "paper" and "near its end".
struct StateWord {
  std::string_view label;
  std::string value;
};

// What the state says, in the order `pelcor status` shows it: online, cover,
// paper, drawer, feed button, errors.
std::vector<StateWord> StateWords(const ZqPrinterState& state);

// The words on one line: "online: yes, cover: closed, paper: present, ...".
std::string StateInOneLine(const ZqPrinterState& state);

// The state's JSON members without the braces around them:
// "\"online\": true, ..., \"raw\": [18, 18, 18, 18]".
std::string StateJsonMembers(const ZqPrinterState& state);

}  // namespace pelcor_cli
