// `pelcor print --receipt` run as a child process on a capture file: the
// job is the library's receipt for the printer model, it prints what the
// markup says, and markup with problems sends nothing and names each
// problem by file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelcor_command/command_runner.h"
#include "pelcor.h"
#include "printed_receipt.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"

namespace pelcor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What ZqEncodeReceipt makes of the markup for the model.
Bytes LibraryReceipt(const std::string& markup, const std::string& profile, const test::TempWorkDir& folder) {
  ZqLink* link = nullptr;
  const std::string address = "file:" + (folder.Path() / "library.bin").string() + "?profile=" + profile;
  if (ZqOpenLink(address.c_str(), &link) != ZQ_STATUS_OK) return {};
  Bytes bytes(1 << 20);
  const std::int32_t size = ZqEncodeReceipt(link, markup.c_str(), nullptr, bytes.data(), bytes.size(), nullptr, 0);
  ZqCloseLink(link);
  bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return bytes;
}

struct CommandCase {
  const char* fixture;
  const char* profile;  // "" : none given
  int cuts;             // the markup's and the command line's
};

class ReceiptCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ReceiptCommand, PrintsTheLibrarysReceipt) {
  test::TempWorkDir folder;
  const CommandCase& c = GetParam();
  const std::filesystem::path capture = folder.Path() / "capture.bin";
  std::vector<std::string> args{"print", "--quiet", "--to", "file:" + capture.string(), "--receipt",
                                std::string(PELCOR_RECEIPT_FIXTURES) + "/" + c.fixture, "--cut"};
  if (*c.profile != '\0') args.insert(args.end(), {"--profile", c.profile});
  const test::CommandRun run = test::RunPelcor(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // ESC @ of the job, the receipt, then the cut the command line adds.
  Bytes expected{0x1B, 0x40};
  const Bytes receipt =
      LibraryReceipt(test::ReadFixture(c.fixture), *c.profile != '\0' ? c.profile : "generic-80mm", folder);
  ASSERT_FALSE(receipt.empty());
  expected.insert(expected.end(), receipt.begin(), receipt.end());
  expected.insert(expected.end(), {0x1D, 0x56, 0x42, 0x00});
  const Bytes sent = test::ReadFileBytes(capture);
  EXPECT_EQ(sent, expected);

  const test::PrintedReceipt printed(sent, folder.Path());
  EXPECT_EQ(printed.Cuts(), c.cuts);
  ASSERT_GE(printed.Pages(), 1u);
  EXPECT_GE(printed.Lines(0).size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReceiptCommand,
                         ::testing::Values(CommandCase{"cafe.receipt", "", 3}, CommandCase{"cafe.receipt", "pelcor-reference", 3},
                                           CommandCase{"noodles.receipt", "pelcor-reference", 2}));

TEST(ReceiptCommandProblems, AreNamedByFileAndLineAndNothingIsSent) {
  test::TempWorkDir folder;
  const std::filesystem::path capture = folder.Path() / "capture.bin";
  test::CommandInput input;
  input.stdinText = "Item | 1.00\n{code: 12AB; option: ean}\n---\n{foo: 1}\n";
  const test::CommandRun run =
      test::RunPelcor({"print", "--quiet", "--to", "file:" + capture.string(), "--text", "before", "--receipt", "-"},
                      input);
  EXPECT_EQ(run.exitCode, 2);
  const std::vector<std::string> lines = run.ErrorLines();
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0].rfind("pelcor print: standard input:2: the bar code: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("pelcor print: standard input:4: unknown property 'foo'", 0), 0u) << lines[1];
  EXPECT_TRUE(test::ReadFileBytes(capture).empty());

  // A file is named as given; Chinese on a printer without a Chinese mode.
  const std::string noodles = std::string(PELCOR_RECEIPT_FIXTURES) + "/noodles.receipt";
  const test::CommandRun chinese = test::RunPelcor({"print", "--quiet", "--to", "file:" + capture.string(), "--receipt", noodles});
  EXPECT_EQ(chinese.exitCode, 2);
  ASSERT_FALSE(chinese.ErrorLines().empty());
  EXPECT_EQ(chinese.ErrorLines()[0].rfind("pelcor print: " + noodles + ":1: no character table", 0), 0u)
      << chinese.err;
  EXPECT_TRUE(test::ReadFileBytes(capture).empty());
}

}  // namespace
}  // namespace pelcor
