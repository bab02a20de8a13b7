// `pelcor status`, `send` and `list` run as child processes against the
// printer simulator, capture files and a fake sysfs tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.h"
#include "support/capture_file.h"
#include "support/printer_simulator.h"
#include "support/temp_work_dir.h"
#include "support/core/fake_usb_tree.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;

// The link text for --to that leads the child program to the simulator's device.
std::string Serial(const PrinterSimulator& printer) { return "serial:" + printer.DevicePath(); }

TEST(StatusCommand, NamesTheStateAndWritesItAsJson) {
  PrinterSimulator printer;
  printer.SetStatus(1, 0x16);  // drawer pin high (bit 2), online (bit 3 clear)
  printer.SetStatus(2, 0x24);  // cover open (bit 2), stopped for paper (bit 5)
  printer.SetStatus(3, 0x08);  // cutter error (bit 3)
  printer.SetStatus(4, 0x0C);  // paper near its end (bits 2 and 3)

  const CommandRun text = RunPelcor({"status", "--to", Serial(printer)});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Status 4 says the paper is near its end and status 2 says printing stopped for lack of it. The
  // text has one paper line, and there the stop wins.
  EXPECT_EQ(text.out,
            "online:  yes\n"
            "cover:   open\n"
            "paper:   out\n"
            "drawer:  pin 3 high\n"
            "feed:    idle\n"
            "errors:  cutter\n");

  // The JSON form keeps both paper conditions apart. The raw list holds the four status bytes in
  // decimal: 0x16 is 22, 0x24 is 36, then 8 and 12.
  const CommandRun json = RunPelcor({"status", "--json", "--to", Serial(printer)});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"online\": true, \"coverOpen\": true, \"paperNearEnd\": true, \"paperEnd\": false, "
            "\"paperEndStop\": true, \"drawerPinHigh\": true, \"feedButtonPressed\": false, \"error\": false, "
            "\"cutterError\": true, \"unrecoverableError\": false, \"autoRecoverableError\": false, "
            "\"raw\": [22, 36, 8, 12]}\n");
}

TEST(StatusCommand, OfflineAndPaperNearItsEnd) {
  PrinterSimulator printer;
  // The 0x16 of the test above with 0x08 added. Requests 2 and 3 keep the simulator's own replies,
  // which have to mean no errors for the last check to hold.
  printer.SetStatus(1, 0x1E);  // bit 3: offline
  printer.SetStatus(4, 0x0C);
  const CommandRun run = RunPelcor({"status", "--to", Serial(printer)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("online:  no\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("paper:   near its end\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("errors:  none\n"), std::string::npos) << run.out;
}

TEST(StatusCommand, ExitsWithOneWhenThePrinterDoesNotAnswer) {
  PrinterSimulator printer;
  printer.SetStatus(3, std::nullopt);  // the third request goes unanswered
  const CommandRun run = RunPelcor({"status", "--json", "--to", Serial(printer)});
  EXPECT_EQ(run.exitCode, 1);
  // The first two replies did arrive, but a partial status must not be printed: a script reading
  // the JSON gets all of it or nothing.
  EXPECT_EQ(run.out, "");
  ASSERT_EQ(run.ErrorLines().size(), 1u) << run.err;
  EXPECT_NE(run.err.find("does not answer"), std::string::npos);
}

// Three mistakes: no --to, an option that does not exist, and a link text of no known kind. Code 2
// tells them apart from a printer that fails, which gives 1.
TEST(StatusCommand, UsageMistakesExitWithTwo) {
  EXPECT_EQ(RunPelcor({"status"}).exitCode, 2);
  EXPECT_EQ(RunPelcor({"status", "--to", "file:x", "--yaml"}).exitCode, 2);
  EXPECT_EQ(RunPelcor({"status", "--to", "nowhere"}).exitCode, 2);
}

TEST(SendCommand, HexInEveryFormGoesOutUnchanged) {
  TempWorkDir dir;
  const std::string capture = (dir.Path() / "raw.bin").string();
  // Mixes single pairs, several bytes in one argument, both letter cases and a 0x prefix: "0x0A0d"
  // stands for 0A 0D. The 00 shows that a zero byte does not end the data.
  const CommandRun run = RunPelcor({"send", "--to", "file:" + capture, "1D", "56", "42", "00", "1b40", "0x0A0d"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(capture), Bytes({0x1D, 0x56, 0x42, 0x00, 0x1B, 0x40, 0x0A, 0x0D}));

  // The length 4 is needed because the literal starts with a zero byte and would otherwise make an
  // empty string. The unnamed stream closes at the end of the statement, so the file is complete
  // before the child reads it.
  std::ofstream(dir.Path() / "bytes.bin", std::ios::binary) << std::string("\x00\xFF\x1B\x40", 4);
  const std::string second = (dir.Path() / "second.bin").string();
  ASSERT_EQ(RunPelcor({"send", "--to", "file:" + second, "--file", (dir.Path() / "bytes.bin").string()}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(second), Bytes({0x00, 0xFF, 0x1B, 0x40}));
}

TEST(SendCommand, ShowsTheReplyInHex) {
  PrinterSimulator printer;
  printer.SetStatus(2, 0x12);
  // The bytes are DLE EOT 2, a request for status 2, given as one argument with spaces. Only one
  // byte comes back although 4 were allowed, so the count after --read is a limit and not a
  // demand.
  const CommandRun run = RunPelcor({"send", "--to", Serial(printer), "--read", "4", "10 04 02"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "12\n");
  EXPECT_EQ(printer.Received(), Bytes({0x10, 0x04, 0x02}));

  // With the simulator silent not even one byte arrives, and that counts as a failure with code 1.
  printer.SetSilent(true);
  const CommandRun silent = RunPelcor({"send", "--to", Serial(printer), "--read", "1", "100401"});
  EXPECT_EQ(silent.exitCode, 1);
  EXPECT_NE(silent.err.find("no reply"), std::string::npos) << silent.err;
}

TEST(SendCommand, BadHexSendsNothing) {
  TempWorkDir dir;
  const std::string capture = (dir.Path() / "raw.bin").string();
  // In turn: a lone digit after a good pair, a letter outside hex, a prefix without digits, good
  // bytes followed by bad ones, a file that does not exist, and no bytes at all.
  for (const std::vector<std::string>& bytes : std::vector<std::vector<std::string>>{
           {"1D", "5"}, {"1G"}, {"0x"}, {"1d56zz"}, {"--file", (dir.Path() / "none.bin").string()}, {}}) {
    std::vector<std::string> args = {"send", "--to", "file:" + capture};
    args.insert(args.end(), bytes.begin(), bytes.end());
    const CommandRun run = RunPelcor(args);
    EXPECT_EQ(run.exitCode, 2) << (bytes.empty() ? "" : bytes.back());
    EXPECT_FALSE(run.err.empty());
    // The capture must not even come into being, so the arguments are checked in full before
    // anything is sent. All cases share the path, so a file left by one would also fail those
    // after it.
    EXPECT_FALSE(fs::exists(capture));
  }
}

TEST(ListCommand, ShowsUsbPrintersWithNamesAndWhetherTheyOpen) {
  FakeUsbTree tree;
  // Two printers, lp0 and lp3, with their vendor and product numbers. Only the first gets a maker
  // and a product name below, so the second has to be listed as having no name.
  tree.AddMember(0, "0483", "7540");
  tree.AddMember(3, "0416", "5011");
  const fs::path device = fs::path(tree.Root()) / "sys/devices/usb1/1-0";
  std::ofstream(device / "manufacturer") << "Pelcor\n";
  std::ofstream(device / "product") << "Receipt 80\n";
  std::ofstream(tree.NodePath(0)) << "";  // lp0 has a node; lp3 has none
  // A USB serial port has no type file here and is listed all the same. For the ttyS ports the
  // type decides: 4 is shown, 0 is left out.
  fs::create_directories(fs::path(tree.Root()) / "sys/class/tty/ttyUSB0");
  fs::create_directories(fs::path(tree.Root()) / "sys/class/tty/ttyS0");
  fs::create_directories(fs::path(tree.Root()) / "sys/class/tty/ttyS1");
  std::ofstream(fs::path(tree.Root()) / "sys/class/tty/ttyS0/type") << "4\n";
  std::ofstream(fs::path(tree.Root()) / "sys/class/tty/ttyS1/type") << "0\n";  // no UART behind it

  const CommandRun run = RunPelcor({"list"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The names expected below carry the tree's root, so a match also shows that the child looked in
  // the fake tree and not at the machine's own devices.
  const std::string dev = tree.Root() + "/dev";
  EXPECT_NE(run.out.find("  usb:" + dev + "/usb/lp0  0483:7540  Pelcor Receipt 80\n    may open: yes\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  usb:" + dev + "/usb/lp3  0416:5011  (no name)\n    may open: no: " + dev +
                         "/usb/lp3 does not exist"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("serial:" + dev + "/ttyS0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("serial:" + dev + "/ttyUSB0\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ttyS1"), std::string::npos) << "a port with no UART is not a line";
}

TEST(ListCommand, SaysWhenThereIsNothing) {
  FakeUsbTree tree;
  const CommandRun run = RunPelcor({"list"});
  // Finding nothing is a valid answer and not an error, so the code stays 0.
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "USB printers:\n  none (is the printer plugged in and the usblp driver loaded?)\nSerial lines:\n  none\n");
}

TEST(Help, EverySubcommandAnswersHelp) {
  for (const char* command : {"print", "status", "send", "list"}) {
    const CommandRun run = RunPelcor({command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << command;
    // rfind with start 0 can match only at the very beginning, so this asks whether the output
    // starts with the usage line.
    EXPECT_EQ(run.out.rfind(std::string("Usage: pelcor ") + command, 0), 0u) << run.out;
  }
  const CommandRun top = RunPelcor({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  EXPECT_NE(top.out.find("status"), std::string::npos);
  EXPECT_EQ(RunPelcor({"frobnicate"}).exitCode, 2);
}

}  // namespace
}  // namespace pelcor::test
