/*
 * Pins the bytes of the fixed buttons, of the code page choice and of the settings of both printer
 * types. For DIP printers the mapping is tested as plain calculation without a link: DipChangeFor
 * picks the bank and the bits, ApplyDipChange works them into the value read, and the two request
 * builders wrap the bank and value. For COMMAND printers, ApplyPrinterSetting runs against a
 * capture link and both its bytes and its outcome are checked. A choice of -1 means that no list
 * entry is chosen, and is also passed for settings that have no list.
 */
#include "actions/printer_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "action_bytes.h"
#include "support/capture_link.h"

namespace zqravelo::actions {
namespace {

using pelcor::test::ProcessLinkCapture;
using test::Hex;

struct FixedCase {
  FixedCommand command;
  std::vector<std::uint8_t> bytes;
};

TEST(FixedCommands, EachButtonWritesItsBytesInOneWrite) {
  const FixedCase cases[] = {
      {FixedCommand::kOpenCashDrawer, Hex({0x1B, 0x70, 0x00, 0xE0, 0xF0})},
      {FixedCommand::kOpenDoor, Hex({0x10, 0x14, 0x03, 0x07})},
      {FixedCommand::kFeed, Hex({0x1B, 0x4A, 0x64})},
      {FixedCommand::kCut, Hex({0x1D, 0x56, 0x42, 0x00})},
      {FixedCommand::kRestart, Hex({0x1B, 0x63, 0x39})},
      {FixedCommand::kFactoryReset, Hex({0x1B, 0xFD, 0xFD, 0x66, 0x6C, 0x61, 0x73, 0x68, 0x45})},
      {FixedCommand::kSelfTest, Hex({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02})},
  };
  for (const FixedCase& c : cases) {
    // A new link for each case keeps the bytes of one command out of the capture of the next.
    ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    // Success is reported as the number of bytes written, so the expected result follows from the
    // length of the table row.
    EXPECT_EQ(SendFixedCommand(c.command), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(link.Captured(), c.bytes) << "command " << static_cast<int>(c.command);
  }
}

TEST(CodePageCommand, SelectsTheTableOfTheChosenEntry) {
  // The entry's position goes out unchanged as the last byte, 92 as 0x5C. In ESC/POS, FS . leaves
  // Chinese character mode and ESC t selects the table.
  EXPECT_EQ(CodePageCommand(0), Hex({0x1C, 0x2E, 0x1B, 0x74, 0x00}));
  EXPECT_EQ(CodePageCommand(16), Hex({0x1C, 0x2E, 0x1B, 0x74, 0x10}));
  EXPECT_EQ(CodePageCommand(92), Hex({0x1C, 0x2E, 0x1B, 0x74, 0x5C}));
  EXPECT_TRUE(CodePageCommand(-1).empty()) << "no entry chosen";
  // The table number has a single byte: 256 cut down to it would be 0 and select the first table,
  // so the answer must be empty instead.
  EXPECT_TRUE(CodePageCommand(256).empty());

  ProcessLinkCapture link;
  ASSERT_TRUE(link.Opened());
  EXPECT_EQ(SendCodePageCommand(16), 5);
  EXPECT_EQ(link.Captured(), Hex({0x1C, 0x2E, 0x1B, 0x74, 0x10}));
}

TEST(CodePageCommand, WithoutALinkTheWriteIsRefused) {
  pelcor::test::TempWorkDir folder;
  EXPECT_EQ(SendCodePageCommand(3), ZQ_STATUS_NO_LINK);
}

// ---- DIP value mapping (what the write request carries) ---------------------

struct DipMappingCase {
  PrinterSetting setting;
  int choice;
  // The value the bank holds before the change; the last field is the whole byte expected after
  // it, not just the changed bits.
  std::uint8_t bankRead;
  std::uint8_t bank;
  std::uint8_t written;
};

TEST(DipMapping, EachSettingChangesOnlyItsBitsOfItsBank) {
  // Starting from 0xFF shows a bit cleared by mistake, starting from 0x00 one set by mistake.
  // Two-bit fields are replaced, not merged: paper 80 turns 0x01 into 0x02, not 0x03. A missing
  // choice still writes a pattern here: baud -1 turns 0xC5 into 0x05, clearing bits 6 and 7 as
  // choice 3 does, and density -1 sets bits 2 and 3 to the same 01 as choice 3.
  const DipMappingCase cases[] = {
      {PrinterSetting::kPaper58, -1, 0xFF, 1, 0xFC},
      {PrinterSetting::kPaper80, -1, 0x00, 1, 0x02},
      {PrinterSetting::kPaper80, -1, 0xFF, 1, 0xFE},
      {PrinterSetting::kPaper80, -1, 0x01, 1, 0x02},
      {PrinterSetting::kBaudRate, 0, 0x00, 0, 0x40},
      {PrinterSetting::kBaudRate, 1, 0x00, 0, 0x80},
      {PrinterSetting::kBaudRate, 2, 0x3F, 0, 0xFF},
      {PrinterSetting::kBaudRate, 3, 0x00, 0, 0x00},
      {PrinterSetting::kBaudRate, 3, 0xFF, 0, 0x3F},
      {PrinterSetting::kBaudRate, -1, 0xC5, 0, 0x05},
      {PrinterSetting::kDensity, 0, 0xFF, 1, 0xF3},
      {PrinterSetting::kDensity, 1, 0x00, 1, 0x0C},
      {PrinterSetting::kDensity, 2, 0x00, 1, 0x08},
      {PrinterSetting::kDensity, 3, 0xFF, 1, 0xF7},
      {PrinterSetting::kDensity, -1, 0x00, 1, 0x04},
      {PrinterSetting::kBlackMarkOn, -1, 0x01, 0, 0x00},
      {PrinterSetting::kBlackMarkOff, -1, 0x00, 0, 0x01},
      {PrinterSetting::kChineseOn, -1, 0x00, 0, 0x02},
      {PrinterSetting::kChineseOff, -1, 0xFF, 0, 0xFD},
      {PrinterSetting::kBig5On, -1, 0x02, 0, 0x0A},
      {PrinterSetting::kBig5Off, -1, 0xFF, 0, 0xF7},
      {PrinterSetting::kFullCut, -1, 0x00, 1, 0x80},
      {PrinterSetting::kHalfCut, -1, 0xFF, 1, 0x7F},
      {PrinterSetting::kLowSpeedOn, -1, 0xFF, 1, 0xBF},
      {PrinterSetting::kLowSpeedOff, -1, 0x00, 1, 0x40},
      {PrinterSetting::kCutAfterReloadOn, -1, 0xFF, 1, 0xDF},
      {PrinterSetting::kCutAfterReloadOff, -1, 0x00, 1, 0x20},
  };
  for (const DipMappingCase& c : cases) {
    const DipChange change = DipChangeFor(c.setting, c.choice);
    EXPECT_EQ(change.bank, c.bank) << "setting " << static_cast<int>(c.setting);
    EXPECT_EQ(ApplyDipChange(change, c.bankRead), c.written)
        << "setting " << static_cast<int>(c.setting) << " choice " << c.choice;
  }
}

// The loop walks the settings by their numeric values from kFullCut to kCutAfterReloadOff, so a
// setting numbered outside that range would not be covered.
TEST(DipMapping, UnlistedBitsAreWrittenBackAsRead) {
  // Bank 0 bits 2, 4, 5 and bank 1 bit 4 belong to no setting.
  for (int s = static_cast<int>(PrinterSetting::kFullCut);
       s <= static_cast<int>(PrinterSetting::kCutAfterReloadOff); ++s) {
    // Settings without a list get these choices too, which shows that a stray choice can't reach
    // the unlisted bits.
    for (int choice = -1; choice <= 3; ++choice) {
      const DipChange change = DipChangeFor(static_cast<PrinterSetting>(s), choice);
      const std::uint8_t unlisted = change.bank == 0 ? 0x34 : 0x10;
      // Both starting values are needed: 0xFF proves that the bits aren't cleared and 0x00 that
      // they aren't set, so together they show the bits are carried over.
      EXPECT_EQ(ApplyDipChange(change, 0xFF) & unlisted, unlisted) << s;
      EXPECT_EQ(ApplyDipChange(change, 0x00) & unlisted, 0) << s;
    }
  }
}

TEST(DipRequests, ReadAndWriteRequestsOfBothBanks) {
  // The two bytes after the length 02 00 are a function and a value. Functions 2 and 3 read banks
  // 0 and 1 with a value of 0, while functions 0 and 1 write those banks with the new content.
  EXPECT_EQ(DipReadRequest(0), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00}));
  EXPECT_EQ(DipReadRequest(1), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00}));
  EXPECT_EQ(DipWriteRequest(0, 0x80), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x80}));
  EXPECT_EQ(DipWriteRequest(1, 0xFC), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0xFC}));
}

// ---- COMMAND printers -------------------------------------------------------

struct CommandCase {
  PrinterSetting setting;
  int choice;
  std::vector<std::uint8_t> bytes;  // empty: nothing is sent
};

TEST(CommandPrinter, EachSettingWritesItsCommandOrNothing) {
  // Both Big5 rows send two commands and in both the Chinese switch ends up on, but the order
  // differs: it comes first when Big5 goes on and last when Big5 goes off. Unlike on DIP printers,
  // a density or baud choice of -1 sends nothing. Baud positions differ between the types as well:
  // 9600 is choice 2 here but choice 0 in the DIP mapping, where it gives 0x40.
  const CommandCase cases[] = {
      {PrinterSetting::kFullCut, -1, Hex({0x1B, 0x4E, 0x03, 0x00})},
      {PrinterSetting::kHalfCut, -1, Hex({0x1B, 0x4E, 0x03, 0x01})},
      {PrinterSetting::kPaper80, -1, Hex({0x1B, 0x4E, 0x0A, 0x00})},
      {PrinterSetting::kPaper58, -1, Hex({0x1B, 0x4E, 0x0A, 0x01})},
      {PrinterSetting::kBlackMarkOn, -1, Hex({0x1B, 0x4E, 0x07, 0x01})},
      {PrinterSetting::kBlackMarkOff, -1, Hex({0x1B, 0x4E, 0x07, 0x00})},
      {PrinterSetting::kChineseOff, -1, Hex({0x1B, 0x4E, 0x08, 0x00})},
      {PrinterSetting::kChineseOn, -1, Hex({0x1B, 0x4E, 0x08, 0x01})},
      {PrinterSetting::kBig5On, -1, Hex({0x1B, 0x4E, 0x08, 0x01, 0x1B, 0x4E, 0x09, 0x01})},
      {PrinterSetting::kBig5Off, -1, Hex({0x1B, 0x4E, 0x09, 0x00, 0x1B, 0x4E, 0x08, 0x01})},
      {PrinterSetting::kLowSpeedOn, -1, {}},
      {PrinterSetting::kLowSpeedOff, -1, {}},
      {PrinterSetting::kCutAfterReloadOn, -1, Hex({0x1B, 0xFD, 0x15, 0x01})},
      {PrinterSetting::kCutAfterReloadOff, -1, Hex({0x1B, 0xFD, 0x15, 0x00})},
      {PrinterSetting::kDensity, 0, Hex({0x1B, 0xFD, 0x00})},
      {PrinterSetting::kDensity, 2, Hex({0x1B, 0xFD, 0x02})},
      {PrinterSetting::kDensity, 3, Hex({0x1B, 0xFD, 0x03})},
      {PrinterSetting::kDensity, -1, {}},
      {PrinterSetting::kBaudRate, 2, Hex({0x1D, 0x28, 0x45, 0x08, 0x00, 0x0B, 0x01, 0x22, '9', '6', '0', '0', 0x22})},
      {PrinterSetting::kBaudRate, -1, {}},
  };
  for (const CommandCase& c : cases) {
    ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    const SettingOutcome outcome = ApplyPrinterSetting(PrinterType::kCommand, c.setting, c.choice);
    const auto name = testing::Message() << "setting " << static_cast<int>(c.setting) << " choice " << c.choice;
    EXPECT_EQ(link.Captured(), c.bytes) << name;
    // An empty row therefore demands two things: no bytes on the link, and an outcome that tells
    // the caller nothing was sent.
    EXPECT_EQ(outcome, c.bytes.empty() ? SettingOutcome::kNothingToSend : SettingOutcome::kSent) << name;
  }
}

TEST(CommandPrinter, BaudCommandForEveryEntry) {
  const char* rates[] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
  for (int index = 0; index < 7; ++index) {
    const std::string digits = rates[index];
    // The length counts everything after its own two bytes: 0x0B, 0x01, two quotes and the digits.
    // That makes 4 + 4 = 8 for "2400" and 6 + 4 = 10, or 0x0A, for "115200".
    std::vector<std::uint8_t> expected = {0x1D, 0x28, 0x45, static_cast<std::uint8_t>(digits.size() + 4),
                                          0x00, 0x0B, 0x01, 0x22};
    expected.insert(expected.end(), digits.begin(), digits.end());
    expected.push_back(0x22);
    EXPECT_EQ(BaudCommand(index), expected) << rates[index];
  }
  // Written out in full, so that this entry doesn't depend on the length calculation in the loop
  // above.
  EXPECT_EQ(BaudCommand(6), Hex({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x0B, 0x01, 0x22, 0x31, 0x31, 0x35,
                                   0x32, 0x30, 0x30, 0x22}));
  // Five bytes up to the length, four fixed ones and the digits: 5 + 4 + 4 = 13 for "2400" and 5 +
  // 4 + 5 = 14 for "19200".
  EXPECT_EQ(BaudCommand(0).size(), 13u);
  EXPECT_EQ(BaudCommand(3).size(), 14u);
  EXPECT_TRUE(BaudCommand(-1).empty());
  // The last entry is 6, so 7 is the first position past the list.
  EXPECT_TRUE(BaudCommand(7).empty());
}

}  // namespace
}  // namespace zqravelo::actions
