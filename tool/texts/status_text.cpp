#include "texts/status_text.h"

namespace zqravelo {

namespace {

constexpr std::uint8_t kOffline = 0x08;        // printer status, bit 3
constexpr std::uint8_t kCoverOpen = 0x04;      // off-line cause, bit 2
constexpr std::uint8_t kPaperNearEnd = 0x0C;   // paper sensor, bits 2 and 3
constexpr std::uint8_t kPaperEnd = 0x60;       // paper sensor, bits 5 and 6

constexpr LanguageText kPaperEndText{"打印机纸用完了", "Paper end"};
constexpr LanguageText kCoverOpenText{"打印机开盖", "Printer cover opening"};
constexpr LanguageText kPaperNearEndText{"打印机纸少", "Paper low"};
constexpr LanguageText kReadyText{"打印机正常", "Paper OK"};
constexpr LanguageText kNotRespondingText{"打印机无响应", "Printer not responding"};

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

std::optional<PrinterCondition> JudgeStatus(std::int32_t printerStatus,
                                            std::int32_t offlineCause,
                                            std::int32_t paperSensor) {
  // A failure code is not a status byte: its low byte would read as
  // "off-line, paper end" and send the technician looking for paper.
  if (printerStatus < 0 || offlineCause < 0 || paperSensor < 0) {
    return PrinterCondition::NotResponding;
  }
  const std::uint8_t s1 = LowByte(printerStatus);
  const std::uint8_t s2 = LowByte(offlineCause);
  const std::uint8_t s4 = LowByte(paperSensor);
  if ((s1 & kOffline) != 0) {
    if ((s4 & kPaperEnd) != 0) return PrinterCondition::PaperEnd;
    if ((s2 & kCoverOpen) != 0) return PrinterCondition::CoverOpen;
    return std::nullopt;
  }
  if ((s4 & kPaperNearEnd) != 0) return PrinterCondition::PaperNearEnd;
  return PrinterCondition::Ready;
}

const LanguageText& ConditionText(PrinterCondition condition) {
  switch (condition) {
    case PrinterCondition::PaperEnd:
      return kPaperEndText;
    case PrinterCondition::CoverOpen:
      return kCoverOpenText;
    case PrinterCondition::PaperNearEnd:
      return kPaperNearEndText;
    case PrinterCondition::Ready:
      return kReadyText;
    case PrinterCondition::NotResponding:
      break;
  }
  return kNotRespondingText;
}

}  // namespace zqravelo
