// DIP printers: the read-modify-write of one soft-switch bank against the
// printer simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "actions/printer_settings.h"
#include "pelcor.h"
#include "simulated_link.h"
#include "action_bytes.h"
#include "support/capture_link.h"

namespace zqravelo::actions {
namespace {

using namespace std::chrono_literals;
using test::Hex;
using test::SimulatedLink;

std::vector<std::uint8_t> ReadThenWrite(std::uint8_t bank, std::uint8_t value) {
  std::vector<std::uint8_t> bytes = DipReadRequest(bank);
  const std::vector<std::uint8_t> write = DipWriteRequest(bank, value);
  bytes.insert(bytes.end(), write.begin(), write.end());
  return bytes;
}

struct DipCase {
  const char* name;
  PrinterSetting setting;
  int choice;
  int bank;                 // the bank the printer is asked for
  std::uint8_t served;      // what the printer holds in it
  std::vector<std::uint8_t> received;  // what the printer receives in all
};

TEST(DipPrinter, ReadsTheBankAndWritesItBackChanged) {
  const DipCase cases[] = {
      {"paper 58, bank FF", PrinterSetting::kPaper58, -1, 1, 0xFF,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0xFC})},
      {"paper 80, bank 00", PrinterSetting::kPaper80, -1, 1, 0x00,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0x02})},
      {"baud 19200, bank 00", PrinterSetting::kBaudRate, 1, 0, 0x00,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x80})},
      {"baud 115200, bank 00", PrinterSetting::kBaudRate, 3, 0, 0x00,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x00})},
      {"density 1, bank FF", PrinterSetting::kDensity, 0, 1, 0xFF,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0xF3})},
      {"density 4, bank FF", PrinterSetting::kDensity, 3, 1, 0xFF,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0xF7})},
      {"black mark on, bank 01", PrinterSetting::kBlackMarkOn, -1, 0, 0x01,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x00})},
      {"black mark off, bank 00", PrinterSetting::kBlackMarkOff, -1, 0, 0x00,
       Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x00, 0x01})},
      {"Big5 on keeps the other switches", PrinterSetting::kBig5On, -1, 0, 0x36,
       ReadThenWrite(0, 0x3E)},
      {"low speed on", PrinterSetting::kLowSpeedOn, -1, 1, 0xFF, ReadThenWrite(1, 0xBF)},
      {"full cut", PrinterSetting::kFullCut, -1, 1, 0x10, ReadThenWrite(1, 0x90)},
  };
  for (const DipCase& c : cases) {
    SimulatedLink link;
    ASSERT_TRUE(link.Opened()) << c.name;
    link.Printer().SetBank(c.bank, c.served);
    EXPECT_EQ(ApplyPrinterSetting(PrinterType::kDip, c.setting, c.choice), SettingOutcome::kSent)
        << c.name;
    ASSERT_TRUE(link.Printer().WaitForReceived(c.received.size(), 2s)) << c.name;
    EXPECT_EQ(link.Printer().Received(), c.received) << c.name;
    EXPECT_EQ(link.Printer().Bank(c.bank), c.received.back()) << c.name;
  }
}

TEST(DipPrinter, SecondReadAfterThePauseTakesALateAnswer) {
  SimulatedLink link;
  ASSERT_TRUE(link.Opened());
  link.Printer().SetBank(1, std::nullopt);  // the read request goes unanswered
  const DipChange change = DipChangeFor(PrinterSetting::kPaper58, -1);

  // A long pause keeps the late byte well clear of the first read's wait.
  auto outcome = std::async(std::launch::async, [&] { return ChangeDipBank(change, 2500ms); });
  ASSERT_TRUE(link.Printer().WaitForReceived(7, 2s));
  std::this_thread::sleep_for(1200ms);  // the first read has given up by now
  link.Printer().Send({0xFF});          // the bank's value, late
  EXPECT_EQ(outcome.get(), SettingOutcome::kSent);

  ASSERT_TRUE(link.Printer().WaitForReceived(14, 2s));
  EXPECT_EQ(link.Printer().Received(),
            Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x03, 0x00, 0x1D, 0x28, 0x42, 0x02, 0x00, 0x01, 0xFC}));
}

TEST(DipPrinter, SilentBankIsNotOverwritten) {
  SimulatedLink link;
  ASSERT_TRUE(link.Opened());
  link.Printer().SetBank(0, std::nullopt);
  EXPECT_EQ(ApplyPrinterSetting(PrinterType::kDip, PrinterSetting::kBaudRate, 1),
            SettingOutcome::kBankNotRead);
  // Only the read request went out: no write request follows it.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(link.Printer().Received(), Hex({0x1D, 0x28, 0x42, 0x02, 0x00, 0x02, 0x00}));
  EXPECT_EQ(link.Printer().Bank(0), std::nullopt);
}

TEST(DipPrinter, OtherBankSilentDoesNotMatter) {
  SimulatedLink link;
  ASSERT_TRUE(link.Opened());
  link.Printer().SetBank(0, std::nullopt);
  link.Printer().SetBank(1, 0x00);
  EXPECT_EQ(ApplyPrinterSetting(PrinterType::kDip, PrinterSetting::kCutAfterReloadOff, -1),
            SettingOutcome::kSent);
  ASSERT_TRUE(link.Printer().WaitForReceived(14, 2s));
  EXPECT_EQ(link.Printer().Bank(1), 0x20);
}

// A status request that the printer answers only after the library gave up
// on it: its answer is then waiting, unread, on the line.
void LeaveALateStatusReply(pelcor::test::PrinterSimulator& printer, std::uint8_t status) {
  printer.SetStatus(1, status);
  printer.SetReplyDelay(600ms);
  ASSERT_EQ(ZqGetstatus(1), ZQ_STATUS_NOT_DONE);
  printer.SetReplyDelay(0ms);
  ASSERT_TRUE(printer.WaitForRepliesSent(2s));
  std::this_thread::sleep_for(100ms);  // the library's receive worker takes it in
}

TEST(DipPrinter, AfterALateStatusReplyTheBankWrittenIsTheRealOneChanged) {
  SimulatedLink link;
  ASSERT_TRUE(link.Opened());
  link.Printer().SetBank(0, 0x40);  // 9600 bits/s, black mark on
  ASSERT_NO_FATAL_FAILURE(LeaveALateStatusReply(link.Printer(), 0xC3));
  link.Printer().ClearReceived();

  EXPECT_EQ(ApplyPrinterSetting(PrinterType::kDip, PrinterSetting::kBlackMarkOff, -1),
            SettingOutcome::kSent);
  ASSERT_TRUE(link.Printer().WaitForReceived(14, 2s));
  EXPECT_EQ(link.Printer().Received(), ReadThenWrite(0, 0x41));
  // Taken for the bank, the status byte would have set 38400 bits/s.
  EXPECT_EQ(link.Printer().Bank(0), 0x41);
}

}  // namespace
}  // namespace zqravelo::actions
