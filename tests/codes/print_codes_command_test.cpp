// `pelcor print --barcode/--qr/--pdf417` run as a child process into a
// capture file: the job reads back with zbarimg, carries the library's
// bytes for the symbol, and bad data is refused with nothing sent.
#include <gtest/gtest.h>

#include <filesystem>

#include "codes/code_symbols.h"
#include "pelcor_command/command_runner.h"
#include "profiles/profile_catalog.h"
#include "support/capture_file.h"
#include "symbol_helpers.h"

namespace pelcor::test {
namespace {

// GoogleTest builds a new fixture for each test, so tests do not share a capture file; runs within
// one test do, since the name is fixed.
class PrintCodes : public ::testing::Test {
 protected:
  std::string Capture() const { return "file:" + (dir_.Path() / "job.bin").string(); }
  std::vector<std::uint8_t> Captured() const { return ReadFileBytes(dir_.Path() / "job.bin"); }
  TempWorkDir dir_;
};

TEST_F(PrintCodes, CodesReadBackFromThePage) {
  if (!vprinter::test::ZbarInstalled()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  for (const std::vector<std::string>& item :
       {std::vector<std::string>{"--barcode", "ean13:690123456789"}, {"--code-module", "3", "--qr", "pelcor qr"},
        {"--code-height", "50", "--code-text", "none", "--barcode", "CODE39:PELCOR-39"}}) {
    std::vector<std::string> args{"print", "--quiet", "--to", Capture()};
    args.insert(args.end(), item.begin(), item.end());
    // Each scan must see the current job only, because the expected list holds exactly one symbol.
    std::filesystem::remove(dir_.Path() / "job.bin");
    const CommandRun run = RunPelcor(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The last argument tells the cases apart. For EAN-13 the scanner reports 13 digits though 12
    // were given: 26 from the odd places plus 3 times 34 from the even ones makes 128, so the
    // check digit is 2.
    const std::string expected = item.back() == "pelcor qr"  ? "QR-Code:pelcor qr"
                                 : item.back()[0] == 'e'     ? "EAN-13:6901234567892"
                                                             : "CODE-39:PELCOR-39";
    EXPECT_EQ(ScanPrinted(Captured()), std::vector<std::string>{expected});
  }
}

// The job is ESC @ and then the library's own bytes for the symbol on the
// default printer; --as-picture asks for the picture.
TEST_F(PrintCodes, JobCarriesTheLibrarysSymbol) {
  const CommandRun run = RunPelcor({"print", "--quiet", "--to", Capture(), "--qr-level", "h", "--as-picture",
                                    "--code-module", "5", "--qr", "level H"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  QrRequest request;
  request.data = "level H";
  request.moduleSize = 5;
  request.errorCorrection = QrErrorCorrection::kH;
  request.form = SymbolForm::kPicture;
  std::vector<std::uint8_t> expected{0x1B, 0x40};
  const SymbolBytes symbol = QrBytes(request, *DefaultProfile());
  expected.insert(expected.end(), symbol.bytes.begin(), symbol.bytes.end());
  // Equality of the whole file also shows that nothing, such as a feed or a cut, follows the
  // symbol.
  EXPECT_EQ(Captured(), expected);
}

// A valid text item stands before each bad one, so a command that sent items as it went would
// leave bytes in the capture file.
TEST_F(PrintCodes, BadDataIsRefusedWithItsReason) {
  struct Bad {
    std::vector<std::string> item;
    std::string message;
  };
  // Each case breaks one rule. 6901234567893, for example, ends in 3 where its first twelve digits
  // give 2, and ITF:12 has an even number of digits, so only the module width of 9 is at fault.
  for (const Bad& bad : {Bad{{"--barcode", "EAN13:69012345678X"}, "EAN-13 takes digits only"},
                         Bad{{"--barcode", "EAN13:6901234567893"}, "check digit is 2"},
                         Bad{{"--barcode", "CODE11:123"}, "SYSTEM:DATA"},
                         Bad{{"--barcode", "ITF:123"}, "even number of digits"},
                         Bad{{"--code-module", "9", "--barcode", "ITF:12"}, "module width is 2 to 6"},
                         Bad{{"--qr-level", "X", "--qr", "x"}, "--qr-level takes"},
                         Bad{{"--pdf417", std::string(3000, 'x')}, "PDF417"}}) {
    std::vector<std::string> args{"print", "--quiet", "--to", Capture(), "--text", "before"};
    args.insert(args.end(), bad.item.begin(), bad.item.end());
    const CommandRun run = RunPelcor(args);
    EXPECT_EQ(run.exitCode, 2) << bad.message;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    // A missing file and an empty one both count as nothing sent, so the test does not depend on
    // whether the output is opened before the data is checked.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "job.bin") && !Captured().empty()) << bad.message;
  }
}

}  // namespace
}  // namespace pelcor::test
