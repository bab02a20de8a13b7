/*
 * Builds the byte commands for the printer's fixed actions and settings and sends them. A setting
 * takes one of two paths in ApplyPrinterSetting: for a DIP printer it becomes a clear mask and a
 * set mask on one bank of switches, which is read, changed and written back; otherwise it becomes
 * a self-contained command. Fixed commands and the code page go straight to WriteBlock, where an
 * empty block means nothing to send.
 */
#include "actions/printer_settings.h"

#include <array>
#include <string_view>
#include <thread>

#include "escpos_bytes.h"
#include "escpos_commands.h"
#include "pelcor.h"

namespace zqravelo::actions {

namespace {

using pelcor::escpos::kDle;
using pelcor::escpos::kEsc;
using pelcor::escpos::kFs;
using pelcor::escpos::kGs;
namespace esc = pelcor::escpos::esc;
namespace fs = pelcor::escpos::fs;
namespace gs = pelcor::escpos::gs;
namespace escpos = pelcor::escpos;

constexpr std::uint8_t kBank0 = 0;
constexpr std::uint8_t kBank1 = 1;

constexpr std::uint8_t Bit(int n) { return static_cast<std::uint8_t>(1u << n); }

// One switch of the bank table: set or clear one bit.
constexpr DipChange SetBit(std::uint8_t bank, int n) { return {bank, 0, Bit(n)}; }
// The fields are bank, clear mask, set mask: ClearBit(kBank1, 7) gives {1, 0x80, 0} and
// SetBit(kBank1, 7) gives {1, 0, 0x80}.
constexpr DipChange ClearBit(std::uint8_t bank, int n) { return {bank, Bit(n), 0}; }

// Bank 0 bits 7..6: 01 = 9600, 10 = 19200, 11 = 38400, 00 = 115200 (also
// what any other index, or no choice, gives).
std::uint8_t DipBaudBits(int choice) {
  switch (choice) {
    case 0: return 0x40;
    case 1: return 0x80;
    case 2: return 0xC0;
    default: return 0x00;
  }
}

// Bank 1 bits 3..2: 00 = "1", 11 = "2", 10 = "3", 01 = "4" (and any other).
std::uint8_t DipDensityBits(int choice) {
  switch (choice) {
    case 0: return 0x00;
    case 1: return 0x0C;
    case 2: return 0x08;
    default: return 0x04;
  }
}

Bytes EscN(std::uint8_t what, std::uint8_t value) { return {kEsc, 0x4E, what, value}; }

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Kept as text because BaudCommand sends the rate as ASCII digits. The order matches LineSpeeds(),
// so position 4 is 38400 in both.
constexpr std::array<std::string_view, 7> kCommandBaudRates = {
    "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// Reads one byte of a bank into value; true when the printer answered.
bool ReadOneByte(std::uint8_t& value) {
  // The buffer starts at zero and value is assigned even when no byte came, so a caller must test
  // the result before using value: a 0 alone does not show that the bank is 0.
  std::uint8_t reply[4] = {};
  const bool answered = ZqReaddata(reply, 1) == 1;
  value = reply[0];
  return answered;
}

}  // namespace

Bytes FixedCommandBytes(FixedCommand command) {
  switch (command) {
    case FixedCommand::kOpenCashDrawer: return escpos::AsBytes(escpos::DrawerPulseCommand(escpos::kLongDrawerPulse));
    case FixedCommand::kOpenDoor: return {kDle, 0x14, 0x03, 0x07};
    case FixedCommand::kFeed: return {kEsc, esc::kFeedDots, 0x64};
    case FixedCommand::kCut: return escpos::AsBytes(escpos::CutCommand());
    case FixedCommand::kRestart: return {kEsc, 0x63, 0x39};
    case FixedCommand::kFactoryReset:
      return {kEsc, esc::kVendorSetting, esc::kVendorFactoryReset, 'f', 'l', 'a', 's', 'h', 'E'};
    case FixedCommand::kSelfTest: return {kGs, gs::kExtended, gs::kExtendedTransmitInfo, 0x02, 0x00, 0x00, 0x02};
  }
  return {};
}

std::int32_t SendFixedCommand(FixedCommand command) {
  return WriteBlock(FixedCommandBytes(command));
}

// A position outside 0..255, such as -1 for no selection, gives an empty block, so nothing is
// sent. Kanji mode is cancelled first because in that mode high bytes are taken in pairs as
// Chinese characters and the selected table would not show.
Bytes CodePageCommand(int table) {
  if (table < 0 || table > 0xFF) return {};
  Bytes command = {kFs, fs::kCancelKanji};
  const auto select = escpos::CodeTableCommand(static_cast<std::uint8_t>(table));
  command.insert(command.end(), select.begin(), select.end());
  return command;
}

std::int32_t SendCodePageCommand(int table) { return WriteBlock(CodePageCommand(table)); }

// Only baud rate and density look at choice; the other settings ignore it.
DipChange DipChangeFor(PrinterSetting setting, int choice) {
  switch (setting) {
    case PrinterSetting::kFullCut: return SetBit(kBank1, 7);
    case PrinterSetting::kHalfCut: return ClearBit(kBank1, 7);
    case PrinterSetting::kBaudRate: return {kBank0, 0xC0, DipBaudBits(choice)};
    case PrinterSetting::kDensity: return {kBank1, 0x0C, DipDensityBits(choice)};
    // The width sits in bank 1 bits 1..0. Clearing bit 0 and setting bit 1 gives 10 from whatever
    // was there; 58 clears both bits to 00.
    case PrinterSetting::kPaper80: return {kBank1, 0x01, 0x02};
    case PrinterSetting::kPaper58: return {kBank1, 0x03, 0x00};
    case PrinterSetting::kBlackMarkOn: return ClearBit(kBank0, 0);
    case PrinterSetting::kBlackMarkOff: return SetBit(kBank0, 0);
    case PrinterSetting::kChineseOff: return ClearBit(kBank0, 1);
    case PrinterSetting::kChineseOn: return SetBit(kBank0, 1);
    case PrinterSetting::kBig5On: return SetBit(kBank0, 3);
    case PrinterSetting::kBig5Off: return ClearBit(kBank0, 3);
    case PrinterSetting::kLowSpeedOn: return ClearBit(kBank1, 6);
    case PrinterSetting::kLowSpeedOff: return SetBit(kBank1, 6);
    case PrinterSetting::kCutAfterReloadOn: return ClearBit(kBank1, 5);
    case PrinterSetting::kCutAfterReloadOff: return SetBit(kBank1, 5);
  }
  // Empty masks leave a bank's value as it was.
  return {kBank0, 0, 0};
}

// Clearing comes before setting, so a multi-bit field is emptied before its new value goes in and
// the other switches survive. Example: baud choice 2 has masks 0xC0 and 0xC0; bank value 0x4B
// becomes 0x0B, then 0xCB.
std::uint8_t ApplyDipChange(const DipChange& change, std::uint8_t bankValue) {
  return static_cast<std::uint8_t>((bankValue & ~change.clearMask) | change.setMask);
}

// Reading and writing share one command and differ in the sixth byte: 2 or 3 reads bank 0 or 1,
// while 0 or 1 writes it. The last byte is a filler here and the new bank value in
// DipWriteRequest.
Bytes DipReadRequest(std::uint8_t bank) {
  return {kGs, gs::kExtended, gs::kExtendedSettingBank, 0x02, 0x00,
          static_cast<std::uint8_t>(0x02 + (bank & 1)), 0x00};
}

Bytes DipWriteRequest(std::uint8_t bank, std::uint8_t value) {
  return {kGs, gs::kExtended, gs::kExtendedSettingBank, 0x02, 0x00,
          static_cast<std::uint8_t>(bank & 1), value};
}

// The length byte counts what follows the 0x00 after it: 0x0B, 0x01, two quote characters (0x22)
// and the digits, hence the 4. Index 2, "9600", gives 8; index 6, "115200", gives 10. An index
// outside the table gives an empty block.
Bytes BaudCommand(int commandBaudIndex) {
  if (commandBaudIndex < 0 || commandBaudIndex >= static_cast<int>(kCommandBaudRates.size())) {
    return {};
  }
  const std::string_view digits = kCommandBaudRates[static_cast<std::size_t>(commandBaudIndex)];
  Bytes command = {kGs, gs::kExtended, gs::kExtendedUserSetup,
                   static_cast<std::uint8_t>(digits.size() + 4), 0x00, 0x0B, 0x01, 0x22};
  command.insert(command.end(), digits.begin(), digits.end());
  command.push_back(0x22);
  return command;
}

Bytes CommandSettingBytes(PrinterSetting setting, int choice) {
  switch (setting) {
    case PrinterSetting::kFullCut: return EscN(0x03, 0x00);
    case PrinterSetting::kHalfCut: return EscN(0x03, 0x01);
    case PrinterSetting::kBaudRate: return BaudCommand(choice);
    case PrinterSetting::kDensity:
      // ESC FD d with d the density entry 0..3; without an entry there is
      // no density to send (a stray byte here could reach ESC FD FD).
      if (choice < 0 || choice >= escpos::kDensitySteps) return {};
      return escpos::AsBytes(escpos::DensityCommand(static_cast<std::uint8_t>(choice)));
    case PrinterSetting::kPaper80: return EscN(0x0A, 0x00);
    case PrinterSetting::kPaper58: return EscN(0x0A, 0x01);
    case PrinterSetting::kBlackMarkOn: return EscN(0x07, 0x01);
    case PrinterSetting::kBlackMarkOff: return EscN(0x07, 0x00);
    case PrinterSetting::kChineseOff: return EscN(0x08, 0x00);
    case PrinterSetting::kChineseOn: return EscN(0x08, 0x01);
    // Both Big5 commands leave Chinese mode switched on.
    case PrinterSetting::kBig5On: return Concat(EscN(0x08, 0x01), EscN(0x09, 0x01));
    case PrinterSetting::kBig5Off: return Concat(EscN(0x09, 0x00), EscN(0x08, 0x01));
    case PrinterSetting::kLowSpeedOn:
    // Low speed has no command on this path, so ApplyPrinterSetting reports kNothingToSend.
    case PrinterSetting::kLowSpeedOff: return {};
    case PrinterSetting::kCutAfterReloadOn: return {kEsc, esc::kVendorSetting, esc::kVendorCutAfterReload, 0x01};
    case PrinterSetting::kCutAfterReloadOff: return {kEsc, esc::kVendorSetting, esc::kVendorCutAfterReload, 0x00};
  }
  return {};
}

// The whole bank is rewritten to change one switch, so the write may only follow a successful
// read. The calling thread blocks for retryPause when the first read brings nothing.
SettingOutcome ChangeDipBank(const DipChange& change, std::chrono::milliseconds retryPause) {
  // A byte left over from an earlier request (a status reply that came
  // late) would be read as the bank, and the write would then store
  // switches derived from it: bank 0 holds the printer's baud rate.
  ZqDiscardInput();
  WriteBlock(DipReadRequest(change.bank));
  std::uint8_t bankValue = 0;
  if (!ReadOneByte(bankValue)) {
    // A slow printer may answer late: one more chance after a pause.
    std::this_thread::sleep_for(retryPause);
    // Only the read is repeated, not the request: a second request could bring a second reply,
    // left behind for a later read.
    if (!ReadOneByte(bankValue)) return SettingOutcome::kBankNotRead;
  }
  WriteBlock(DipWriteRequest(change.bank, ApplyDipChange(change, bankValue)));
  // kSent tells that the write was issued; the status code of WriteBlock is not part of the
  // outcome.
  return SettingOutcome::kSent;
}

// A DIP printer yields kSent or kBankNotRead, the other type kSent or kNothingToSend. For example,
// kDensity with choice -1 sends nothing on the command path.
SettingOutcome ApplyPrinterSetting(PrinterType type, PrinterSetting setting, int choice) {
  if (type == PrinterType::kDip) return ChangeDipBank(DipChangeFor(setting, choice));
  const Bytes command = CommandSettingBytes(setting, choice);
  if (command.empty()) return SettingOutcome::kNothingToSend;
  WriteBlock(command);
  return SettingOutcome::kSent;
}

}  // namespace zqravelo::actions
