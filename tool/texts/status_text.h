#pragma once

#include <cstdint>
#include <optional>

#include "texts/language_text.h"

// What the status button reports, from the printer's three real-time status
// bytes (printer status, off-line cause, paper roll sensor).
namespace zqravelo {

enum class PrinterCondition {
  PaperEnd,
  CoverOpen,
  PaperNearEnd,
  Ready,
  NotResponding,  // a status query failed: no byte to judge
};

// The results of the three status queries (n = 1, 2, 4), each a status byte
// 0..255 or a negative failure code. Empty when the printer is off-line for
// a reason the label does not report (neither paper end nor cover open).
std::optional<PrinterCondition> JudgeStatus(std::int32_t printerStatus,
                                            std::int32_t offlineCause,
                                            std::int32_t paperSensor);

const LanguageText& ConditionText(PrinterCondition condition);

}  // namespace zqravelo
