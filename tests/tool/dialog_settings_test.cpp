// The printer's own buttons and its settings, for DIP printers (soft-switch
// banks read, changed and written back) and COMMAND printers (one setting
// command), clicked in the dialog against the printer simulator.
#include <QTest>
#include <chrono>
#include <optional>

#include "printer_dialog_fixture.h"

namespace zqravelo::test {
namespace {

// Checks byte for byte what the dialog's printer and settings buttons send, and what the simulated
// printer holds afterwards. Parameterised cases pair a button id with expected bytes; a test
// connects, picks a list entry where one is needed, clicks and compares what arrived. Under DIP a
// setting is a bank read followed by a write of the whole byte, so those cases also give the bank
// before and after. List 1034 decides which path a click takes. Reads address a bank as 2 + bank,
// writes as the bank number itself, so bank 1 is read with 03 and written with 01.
Bytes BankRead(int bank) { return HexBytes({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02 + bank, 0x00}); }
// As long as a read, and different only in the last two bytes: BankWrite(1, 0x80) ends in 01 80,
// BankRead(1) in 03 00.
Bytes BankWrite(int bank, int value) {
  return HexBytes({0x1D, 0x28, 0x42, 0x02, 0x00, bank, value});
}

// ---- Buttons that send the same bytes to every printer ----------------------

struct FixedCase {
  int button;
  Bytes expected;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of its struct. Without it a failing case would be listed as raw object bytes.
void PrintTo(const FixedCase& c, std::ostream* out) { *out << "button " << c.button; }

// DialogOnPrinter is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class DialogFixedCommand : public DialogOnPrinter,
                           public ::testing::WithParamInterface<FixedCase> {};

TEST_P(DialogFixedCommand, SendsItsBytesAndStaysConnected) {
  ConnectCom3();
  Click(GetParam().button);
  EXPECT_EQ(ReceivedWhenQuiet(GetParam().expected.size()), GetParam().expected);
  EXPECT_TRUE(dialog_->IsConnected());
}

// Runs the same cases with COMMAND chosen, which shows that these buttons do not depend on the
// printer type. The type is picked before connecting, as in the other COMMAND tests here.
TEST_P(DialogFixedCommand, CommandPrinterGetsTheSameBytes) {
  Choose(1034, 1);
  ConnectCom3();
  Click(GetParam().button);
  EXPECT_EQ(ReceivedWhenQuiet(GetParam().expected.size()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DialogFixedCommand,
    ::testing::Values(FixedCase{1010, HexBytes({0x1B, 0x70, 0x00, 0xE0, 0xF0})},  // cash drawer
                      FixedCase{1012, HexBytes({0x10, 0x14, 0x03, 0x07})},        // door
                      FixedCase{1018, HexBytes({0x1B, 0x4A, 0x64})},              // feed
                      FixedCase{1015, HexBytes({0x1D, 0x56, 0x42, 0x00})},        // cut
                      FixedCase{1011, HexBytes({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02})}));

struct GoingAwayCase {
  int button;
  Bytes expected;
  bool english;
  // Has to agree with the language flag above: it is the caption ExpectDisconnected is given for
  // the dialog after the printer has gone.
  const char* connectCaption;
};

void PrintTo(const GoingAwayCase& c, std::ostream* out) {
  *out << "button " << c.button << (c.english ? " in English" : " in Chinese");
}

class DialogPrinterGoesAway : public DialogOnPrinter,
                              public ::testing::WithParamInterface<GoingAwayCase> {};

// The language is switched before connecting, so the disconnected state is reached and checked in
// that language. The bytes are compared too, so dropping the link without sending the command does
// not pass.
TEST_P(DialogPrinterGoesAway, SendsItsBytesThenLeavesTheDialogDisconnected) {
  if (GetParam().english) Click(1032);
  ConnectCom3();
  Click(GetParam().button);
  EXPECT_EQ(ReceivedWhenQuiet(GetParam().expected.size()), GetParam().expected);
  ExpectDisconnected(GetParam().connectCaption);
}

const Bytes kRestart = HexBytes({0x1B, 0x63, 0x39});
const Bytes kFactoryReset = HexBytes({0x1B, 0xFD, 0xFD, 0x66, 0x6C, 0x61, 0x73, 0x68, 0x45});

INSTANTIATE_TEST_SUITE_P(RestartAndReset, DialogPrinterGoesAway,
                         ::testing::Values(GoingAwayCase{1017, kRestart, false, "连接"},
                                           GoingAwayCase{1016, kFactoryReset, false, "连接"},
                                           GoingAwayCase{1016, kFactoryReset, true, "Connect"}));

// ---- DIP printers ---------------------------------------------------------------

struct DipCase {
  int button;
  int choiceList;  // 0: none
  int choice;      // position in that list
  // 0 or 1; goes into the selector byte of both the read and the write request.
  int bank;
  int served;      // what the bank holds when it is read
  int written;     // what the tool writes back
};

// std::hex stays in force on the stream, so the served value comes last and the other numbers
// print in decimal.
void PrintTo(const DipCase& c, std::ostream* out) {
  *out << "button " << c.button << " choice " << c.choice << " bank " << c.bank << " served 0x"
       << std::hex << c.served;
}

class DialogDipSetting : public DialogOnPrinter, public ::testing::WithParamInterface<DipCase> {};

// The written value must be the served byte with only the setting's own bits changed. With 0x3F
// served and 38400 chosen, the top two bits are set and the low six kept, so 0xFF goes back.
TEST_P(DialogDipSetting, ReadsTheBankAndWritesItBackChanged) {
  const DipCase& c = GetParam();
  ASSERT_TRUE(dialog_->IsDipMode());
  ConnectCom3();
  if (c.choiceList != 0) Choose(c.choiceList, c.choice);
  Printer().SetBank(c.bank, static_cast<std::uint8_t>(c.served));
  // Has to exist before the click, so that a message box opened by the click is caught.
  MessageBoxCatcher catcher;
  Click(c.button);
  const Bytes expected = Concat({BankRead(c.bank), BankWrite(c.bank, c.written)});
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
  // The bytes on the line show the request; this shows that the simulator took it as a write to
  // the right bank.
  EXPECT_EQ(Printer().Bank(c.bank), std::optional<std::uint8_t>(c.written));
  EXPECT_TRUE(catcher.Seen().empty());
}

// These positions hold for DIP only. COMMAND refills the same list with seven rates, so position 2
// is 38400 under DIP but 9600 under COMMAND.
constexpr int kBaudList = 1026;     // DIP: 9600, 19200, 38400, 115200
constexpr int kDensityList = 1028;  // "1" .. "4"

TEST_F(DialogOnPrinter, BaudChangeAfterLateStatusRepliesStartsFromTheRealBank) {
  ASSERT_TRUE(dialog_->IsDipMode());
  ConnectCom3();
  // A busy printer answers the status check only after the dialog gave up
  // on it: the answers wait, unread, on the line.
  // None of them is 00 in the bank's low six bits, which the change keeps.
  Printer().SetStatus(1, 0xC3);
  Printer().SetStatus(2, 0xA5);
  Printer().SetStatus(4, 0x96);
  Printer().SetReplyDelay(std::chrono::milliseconds(600));
  Click(1033);
  // Lifted again so that the bank read further down gets its answer without the delay.
  Printer().SetReplyDelay(std::chrono::milliseconds(0));
  ASSERT_TRUE(Printer().WaitForRepliesSent(std::chrono::seconds(5)));
  QTest::qWait(100);  // the library's receive worker takes them in
  // Drops the status requests received so far; otherwise the comparison below would not begin with
  // the bank read.
  Printer().ClearReceived();

  Printer().SetBank(0, 0x00);
  Choose(kBaudList, 0);  // 9600
  MessageBoxCatcher catcher;
  Click(1025);
  // From bank 0x00, 9600 gives 0x40. Had the late 0xC3 been taken for the bank, the write would
  // carry (0xC3 & 0x3F) | 0x40 = 0x43.
  const Bytes expected = Concat({BankRead(0), BankWrite(0, 0x40)});
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
  // A late status byte read as the bank would have left some of its bits in
  // the written value.
  EXPECT_EQ(Printer().Bank(0), std::optional<std::uint8_t>(0x40));
  EXPECT_TRUE(catcher.Seen().empty());
}

// Serving 0xFF shows which bits a setting clears, serving 0x00 which it sets. The baud rate takes
// bits 7 and 6 of bank 0: 01 for 9600, 10 for 19200, 11 for 38400, 00 for 115200. Density takes
// bits 3 and 2 of bank 1, and not in counting order: "1" is 00, "2" is 11, "3" is 10 and "4" is
// 01.
INSTANTIATE_TEST_SUITE_P(
    Banks, DialogDipSetting,
    ::testing::Values(
        DipCase{1021, 0, 0, 1, 0x00, 0x80},  // full cut
        DipCase{1022, 0, 0, 1, 0xFF, 0x7F},  // half cut
        DipCase{1025, kBaudList, 0, 0, 0x00, 0x40},  // 9600
        DipCase{1025, kBaudList, 1, 0, 0x00, 0x80},  // 19200
        DipCase{1025, kBaudList, 2, 0, 0x3F, 0xFF},  // 38400
        DipCase{1025, kBaudList, 3, 0, 0x00, 0x00},  // 115200
        DipCase{1025, kBaudList, 3, 0, 0xFF, 0x3F},
        DipCase{1027, kDensityList, 0, 1, 0xFF, 0xF3},  // "1"
        DipCase{1027, kDensityList, 1, 1, 0x00, 0x0C},  // "2"
        DipCase{1027, kDensityList, 2, 1, 0xFF, 0xFB},  // "3"
        DipCase{1027, kDensityList, 3, 1, 0xFF, 0xF7},  // "4"
        DipCase{1023, 0, 0, 1, 0x00, 0x02},  // 80 mm
        DipCase{1023, 0, 0, 1, 0xFF, 0xFE},
        DipCase{1024, 0, 0, 1, 0xFF, 0xFC},  // 58 mm
        DipCase{1019, 0, 0, 0, 0x01, 0x00},  // black mark on
        DipCase{1020, 0, 0, 0, 0x00, 0x01},  // black mark off
        DipCase{1041, 0, 0, 0, 0xFF, 0xFD},  // Chinese off
        DipCase{1042, 0, 0, 0, 0x34, 0x36},  // Chinese on; bits 2, 4, 5 kept
        DipCase{1043, 0, 0, 0, 0x00, 0x08},  // Big5 on: bit 3 alone
        DipCase{1044, 0, 0, 0, 0xFF, 0xF7},  // Big5 off
        DipCase{1035, 0, 0, 1, 0xFF, 0xBF},  // low speed on
        DipCase{1045, 0, 0, 1, 0x10, 0x50},  // low speed off; bit 4 kept
        DipCase{1046, 0, 0, 1, 0xFF, 0xDF},  // cut after reload on
        DipCase{1047, 0, 0, 1, 0x00, 0x20}));  // cut after reload off

struct SilentBankCase {
  bool english;
  const char* message;
};

void PrintTo(const SilentBankCase& c, std::ostream* out) {
  *out << (c.english ? "English" : "Chinese");
}

class DialogDipSilentBank : public DialogOnPrinter,
                            public ::testing::WithParamInterface<SilentBankCase> {};

// A write replaces the whole bank, so without the read there is nothing to take the other bits
// from. The click must then end in one warning, with no write and the link still up.
TEST_P(DialogDipSilentBank, WarnsAndWritesNothing) {
  if (GetParam().english) Click(1032);
  ConnectCom3();
  Printer().SetBank(1, std::nullopt);  // reads of bank 1 go unanswered
  MessageBoxCatcher catcher;
  Click(1021);
  ASSERT_EQ(catcher.Seen().size(), 1u);
  const SeenMessageBox& box = catcher.Seen().front();
  EXPECT_EQ(box.title, "ZqRavelo");
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.text, QString::fromUtf8(GetParam().message));
  ASSERT_EQ(box.buttons.size(), 1);
  // Qt marks a button's shortcut letter with '&', which is removed before comparing.
  EXPECT_EQ(QString(box.buttons.front()).remove('&'), "OK");
  // The read request, and no write request after it.
  EXPECT_EQ(ReceivedWhenQuiet(7), BankRead(1));
  EXPECT_EQ(Printer().Bank(1), std::nullopt);
  EXPECT_TRUE(dialog_->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DialogDipSilentBank,
    ::testing::Values(SilentBankCase{false, "读取打印机设置失败,未写入任何设置"},
                      SilentBankCase{true,
                                     "Could not read the printer's settings; nothing was written"}));

// ---- COMMAND printers -------------------------------------------------------------

struct CommandCase {
  int button;
  int choiceList;  // 0: none
  int choice;
  Bytes expected;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << "button " << c.button;
  if (c.choiceList != 0) *out << " choice " << c.choice;
}

class DialogCommandSetting : public DialogOnPrinter,
                             public ::testing::WithParamInterface<CommandCase> {
 protected:
  // "COMMAND" chosen in the printer-type list, the way a user does.
  void ChooseCommandPrinter() {
    Choose(1034, 1);
    ASSERT_FALSE(dialog_->IsDipMode());
    // Confirms that the list was refilled before a case picks from it by position; position 6, for
    // instance, exists only in the seven-entry list.
    ASSERT_EQ(List(kBaudList)->count(), 7);
    ASSERT_EQ(List(kBaudList)->currentText(), "38400");
  }
};

TEST_P(DialogCommandSetting, SendsTheSettingCommandOnly) {
  const CommandCase& c = GetParam();
  ChooseCommandPrinter();
  ConnectCom3();
  if (c.choiceList != 0) Choose(c.choiceList, c.choice);
  // Known, differing values are put in both banks, so that a stray write to either shows up in the
  // checks below.
  Printer().SetBank(0, 0x5A);
  Printer().SetBank(1, 0xA5);
  Click(c.button);
  EXPECT_EQ(ReceivedWhenQuiet(c.expected.size()), c.expected);
  // No soft switch is touched.
  EXPECT_EQ(Printer().Bank(0), std::optional<std::uint8_t>(0x5A));
  EXPECT_EQ(Printer().Bank(1), std::optional<std::uint8_t>(0xA5));
}

// The fourth byte counts what follows the 00 after it: 0B, 01, two quotes and the digits. For
// "9600" that is 4 + 4 = 8, for "115200" 6 + 4 = 0x0A.
Bytes Baud(const char* digits) {
  const std::string rate = digits;
  return Concat({HexBytes({0x1D, 0x28, 0x45, static_cast<int>(rate.size()) + 4, 0x00, 0x0B, 0x01,
                           0x22}),
                 BytesOf(rate), HexBytes({0x22})});
}

// The 9600 and 115200 rows are spelled out in bytes, so the length computed by Baud is backed by
// literals. Buttons 1043 and 1044 send two commands each, and their order is part of the
// expectation. Values need not match the DIP bits: 1019 clears bit 0 there but sends 01 here.
INSTANTIATE_TEST_SUITE_P(
    Commands, DialogCommandSetting,
    ::testing::Values(
        CommandCase{1021, 0, 0, HexBytes({0x1B, 0x4E, 0x03, 0x00})},
        CommandCase{1022, 0, 0, HexBytes({0x1B, 0x4E, 0x03, 0x01})},
        CommandCase{1025, kBaudList, 0, Baud("2400")},
        CommandCase{1025, kBaudList, 2,
                    HexBytes({0x1D, 0x28, 0x45, 0x08, 0x00, 0x0B, 0x01, 0x22, 0x39, 0x36, 0x30,
                              0x30, 0x22})},
        CommandCase{1025, kBaudList, 4, Baud("38400")},
        CommandCase{1025, kBaudList, 5, Baud("57600")},
        CommandCase{1025, kBaudList, 6,
                    HexBytes({0x1D, 0x28, 0x45, 0x0A, 0x00, 0x0B, 0x01, 0x22, 0x31, 0x31, 0x35,
                              0x32, 0x30, 0x30, 0x22})},
        CommandCase{1027, kDensityList, 0, HexBytes({0x1B, 0xFD, 0x00})},
        CommandCase{1027, kDensityList, 2, HexBytes({0x1B, 0xFD, 0x02})},
        CommandCase{1023, 0, 0, HexBytes({0x1B, 0x4E, 0x0A, 0x00})},
        CommandCase{1024, 0, 0, HexBytes({0x1B, 0x4E, 0x0A, 0x01})},
        CommandCase{1019, 0, 0, HexBytes({0x1B, 0x4E, 0x07, 0x01})},
        CommandCase{1020, 0, 0, HexBytes({0x1B, 0x4E, 0x07, 0x00})},
        CommandCase{1041, 0, 0, HexBytes({0x1B, 0x4E, 0x08, 0x00})},
        CommandCase{1042, 0, 0, HexBytes({0x1B, 0x4E, 0x08, 0x01})},
        CommandCase{1043, 0, 0, HexBytes({0x1B, 0x4E, 0x08, 0x01, 0x1B, 0x4E, 0x09, 0x01})},
        CommandCase{1044, 0, 0, HexBytes({0x1B, 0x4E, 0x09, 0x00, 0x1B, 0x4E, 0x08, 0x01})},
        CommandCase{1046, 0, 0, HexBytes({0x1B, 0xFD, 0x15, 0x01})},
        CommandCase{1047, 0, 0, HexBytes({0x1B, 0xFD, 0x15, 0x00})}));

// Buttons 1035 and 1045 change bit 6 of bank 1 under DIP. Under COMMAND they must do nothing at
// all: no bytes, no message box, no lost connection.
TEST_F(DialogOnPrinter, CommandPrinterLowSpeedButtonsSendNothing) {
  Choose(1034, 1);
  ASSERT_FALSE(dialog_->IsDipMode());
  ConnectCom3();
  MessageBoxCatcher catcher;
  Click(1035);
  Click(1045);
  ExpectNothingReceived();
  EXPECT_TRUE(catcher.Seen().empty());
  EXPECT_TRUE(dialog_->IsConnected());
}

// Switching there and back must restore both the four-entry list and the read-and-write path.
TEST_F(DialogOnPrinter, BackToDipTheSettingsGoThroughTheBanksAgain) {
  Choose(1034, 1);
  Choose(1034, 0);
  ASSERT_TRUE(dialog_->IsDipMode());
  ASSERT_EQ(List(kBaudList)->count(), 4);
  ConnectCom3();
  Printer().SetBank(0, 0x00);
  // No rate is chosen here, so the test relies on the refilled list selecting 38400 by itself;
  // that sets the top two bits and turns 0x00 into 0xC0.
  Click(1025);  // "38400" again after the switch
  const Bytes expected = Concat({BankRead(0), BankWrite(0, 0xC0)});
  EXPECT_EQ(ReceivedWhenQuiet(expected.size()), expected);
}

}  // namespace
}  // namespace zqravelo::test
