#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "actions/command_bytes.h"

namespace zqravelo::actions {

// ---- Buttons that send the same bytes to every printer ----------------------

enum class FixedCommand {
  kOpenCashDrawer,  // ESC p: the long pulse, pin 2, 448 ms on, 480 ms off
  kOpenDoor,        // 10 14 03 07
  kFeed,            // ESC J 100
  kCut,             // GS V 66 0
  kRestart,         // 1B 63 39
  kFactoryReset,    // ESC FD FD "flashE"
  kSelfTest,        // GS ( A: test print
};

Bytes FixedCommandBytes(FixedCommand command);
std::int32_t SendFixedCommand(FixedCommand command);

// FS . (leave Chinese character mode) then ESC t c (select code table c).
// A table number outside 0..255 (no entry chosen) gives an empty block.
Bytes CodePageCommand(int table);
std::int32_t SendCodePageCommand(int table);

// ---- Settings that depend on the printer type -------------------------------

// DIP printers keep their settings in two 8-bit banks of soft switches that
// the tool reads, changes and writes back; COMMAND printers take one setting
// command per change.
enum class PrinterType { kDip, kCommand };

enum class PrinterSetting {
  kFullCut,
  kHalfCut,
  kBaudRate,  // uses the baud choice
  kDensity,   // uses the density choice
  kPaper80,
  kPaper58,
  kBlackMarkOn,
  kBlackMarkOff,
  kChineseOff,
  kChineseOn,
  kBig5On,
  kBig5Off,
  kLowSpeedOn,
  kLowSpeedOff,
  kCutAfterReloadOn,
  kCutAfterReloadOff,
};

// The change made to one bank: new = (read AND NOT clearMask) OR setMask.
struct DipChange {
  std::uint8_t bank;
  std::uint8_t clearMask;
  std::uint8_t setMask;
  friend bool operator==(const DipChange&, const DipChange&) = default;
};

// choice is the index of the baud list (DIP entries 9600, 19200, 38400,
// 115200) or of the density list ("1".."4"); other settings ignore it.
DipChange DipChangeFor(PrinterSetting setting, int choice);
std::uint8_t ApplyDipChange(const DipChange& change, std::uint8_t bankValue);

// GS ( B: 1D 28 42 02 00 op v; op 02/03 reads bank 0/1, op 00/01 writes it.
Bytes DipReadRequest(std::uint8_t bank);
Bytes DipWriteRequest(std::uint8_t bank, std::uint8_t value);

// The bytes a COMMAND printer takes for the setting; empty when nothing is
// sent (low speed, or no baud or density entry chosen). choice is the index
// of the COMMAND baud list (2400 .. 115200) or of the density list.
Bytes CommandSettingBytes(PrinterSetting setting, int choice);

// GS ( E function 0B: 1D 28 45 pL 00 0B 01 22 <rate digits> 22 with
// pL = digits + 4; empty for an index outside 0..6.
Bytes BaudCommand(int commandBaudIndex);

enum class SettingOutcome {
  kSent,          // the command or the changed bank went out (its result unchecked)
  kNothingToSend, // the setting has no command on this printer type
  kBankNotRead,   // DIP: the printer never answered the read; nothing was written
};

// Shown by the dialog after kBankNotRead.
inline constexpr std::string_view kBankNotReadMessageChinese = "读取打印机设置失败,未写入任何设置";
inline constexpr std::string_view kBankNotReadMessageEnglish =
    "Could not read the printer's settings; nothing was written";

// Waited before the second read of a bank that did not answer at once.
inline constexpr std::chrono::milliseconds kDipRetryPause{1000};

// DIP read-modify-write of one bank: unread input dropped, read request,
// one-byte read (and after a pause one more), then the write request with
// the changed value. When no
// read brings a byte, nothing is written: the bank's other switches would be
// overwritten with zeros.
SettingOutcome ChangeDipBank(const DipChange& change,
                             std::chrono::milliseconds retryPause = kDipRetryPause);

// What a settings button does for the chosen printer type.
SettingOutcome ApplyPrinterSetting(PrinterType type, PrinterSetting setting, int choice);

}  // namespace zqravelo::actions
