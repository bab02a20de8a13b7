// `pelcor print --row/--rule` run as a child process into a capture file:
// the job carries the library's own bytes for each row and rule, and bad
// column specs are refused with a message and nothing sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pelcor_command/command_runner.h"
#include "pelcor.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PrintTable : public ::testing::Test {
 protected:
  std::string Capture() const { return "file:" + (dir_.Path() / "job.bin").string(); }
  Bytes Captured() const { return ReadFileBytes(dir_.Path() / "job.bin"); }
  bool NothingSent() const { return !std::filesystem::exists(dir_.Path() / "job.bin") || Captured().empty(); }
  TempWorkDir dir_;
};

// The export's bytes for a row on a printer of `profile`, going on from `state`.
Bytes RowOf(ZqLink* link, std::vector<const char*> cells, std::vector<ZqColumn> columns, const ZqRowOptions& options,
            ZqTextState& state) {
  const auto n = static_cast<int32_t>(cells.size());
  ZqTextState sizing = state;
  const int32_t size = ZqEncodeTableRow(link, cells.data(), n, columns.data(), &options, &sizing, nullptr, 0);
  EXPECT_GT(size, 0);
  Bytes bytes(static_cast<std::size_t>(std::max(size, 0)));
  EXPECT_EQ(ZqEncodeTableRow(link, cells.data(), n, columns.data(), &options, &state, bytes.data(), bytes.size()),
            size);
  return bytes;
}

TEST_F(PrintTable, TheJobCarriesTheExportsBytes) {
  const CommandRun run =
      RunPelcor({"print", "--quiet", "--to", Capture(), "--profile", "generic-58mm", "--columns", "16,6,*", "--align",
                 "l,r,r", "--row", "Maple Muffin Mocha Mix|12|13.50", "--rule", "--row-size", "2", "--row",
                 "Tea \\| milk|1|3.00", "--columns", "0,10", "--align", "l,c", "--row", "Café|€ 2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink("file:scratch.bin?profile=generic-58mm", &link), ZQ_STATUS_OK);
  ZqTextState state{-1, 0};
  Bytes expected{0x1B, 0x40};
  const auto add = [&](const Bytes& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  const ZqTextOptions profile{nullptr, ZQ_UNPRINTABLE_REFUSE};
  const std::vector<ZqColumn> three{{16, ZQ_ALIGN_LEFT}, {6, ZQ_ALIGN_RIGHT}, {0, ZQ_ALIGN_RIGHT}};
  add(RowOf(link, {"Maple Muffin Mocha Mix", "12", "13.50"}, three, {1, 1, 0, 0, profile}, state));
  Bytes rule(200);
  const int32_t ruleSize = ZqEncodeRule(link, nullptr, &state, rule.data(), rule.size());
  ASSERT_GT(ruleSize, 32);
  rule.resize(static_cast<std::size_t>(ruleSize));
  add(rule);
  add(RowOf(link, {"Tea | milk", "1", "3.00"}, three, {2, 2, 0, 0, profile}, state));
  add(RowOf(link, {"Café", "€ 2"}, {{0, ZQ_ALIGN_LEFT}, {10, ZQ_ALIGN_CENTRE}}, {2, 2, 0, 0, profile}, state));
  ZqCloseLink(link);
  EXPECT_EQ(Captured(), expected);
}

// Settings given after the first rows apply to them, as in
// `--row "Coffee|2|7.00" --columns 24,8,16 --align l,r,r`; once a row
// follows the settings, later settings are for the rows after them only.
TEST_F(PrintTable, RowsBeforeAnySettingsTakeTheSettingsThatFollowThem) {
  struct Case {
    std::vector<std::string> after;   // settings after the rows
    std::vector<std::string> before;  // the same job, settings first
  };
  const Case cases[] = {
      {{"--row", "Coffee|2|7.00", "--columns", "24,8,16", "--align", "l,r,r"},
       {"--columns", "24,8,16", "--align", "l,r,r", "--row", "Coffee|2|7.00"}},
      {{"--row", "Coffee|2|7.00", "--row", "Tea|1|2.50", "--columns", "24,8,16", "--align", "l,r,r", "--row-size", "2"},
       {"--columns", "24,8,16", "--align", "l,r,r", "--row-size", "2", "--row", "Coffee|2|7.00", "--row", "Tea|1|2.50"}},
      {{"--row", "Coffee|2|7.00", "--columns", "24,8,16", "--row", "Tea|1|2.50", "--align", "l,r,r", "--row", "Jam|3|1.00"},
       {"--columns", "24,8,16", "--row", "Coffee|2|7.00", "--row", "Tea|1|2.50", "--align", "l,r,r", "--row",
        "Jam|3|1.00"}},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> jobs;
    for (const std::vector<std::string>* items : {&c.after, &c.before}) {
      std::vector<std::string> args{"print", "--quiet", "--to", Capture()};
      args.insert(args.end(), items->begin(), items->end());
      const CommandRun run = RunPelcor(args);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      jobs.push_back(Captured());
    }
    EXPECT_EQ(jobs[0], jobs[1]) << c.after[1];
  }
  // And the settings do make a difference: the right-aligned price ends the line.
  ASSERT_EQ(RunPelcor({"print", "--quiet", "--to", Capture(), "--row", "Coffee|2|7.00", "--columns", "24,8,16",
                       "--align", "l,r,r"}).exitCode, 0);
  const Bytes job = Captured();
  const std::string text(job.begin(), job.end());
  EXPECT_NE(text.find(std::string(24 + 8 - 1 - 6, ' ').insert(0, "Coffee") + "2" + std::string(12, ' ') + "7.00\n"),
            std::string::npos) << text;
}

// Without --encoding a row takes the model's own tables even though text
// items go out in Chinese mode: a Latin letter there would print two cells
// wide and push the columns after it. Text after the row selects Chinese
// mode again.
TEST_F(PrintTable, RowsUseTheModelsTablesBetweenChineseText) {
  const CommandRun run = RunPelcor({"print", "--quiet", "--to", Capture(), "--text", "牛肉面", "--row",
                                    "Café au lait|1.00", "--text", "牛肉面"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink("file:scratch.bin", &link), ZQ_STATUS_OK);
  const Bytes chinese{0x1C, 0x26, 0xC5, 0xA3, 0xC8, 0xE2, 0xC3, 0xE6, 0x0A};  // FS &, GBK, LF
  Bytes expected{0x1B, 0x40};
  expected.insert(expected.end(), chinese.begin(), chinese.end());
  ZqTextState state{-1, 1};  // Chinese mode on, no table known
  const Bytes row = RowOf(link, {"Café au lait", "1.00"}, {{0, ZQ_ALIGN_LEFT}, {0, ZQ_ALIGN_LEFT}},
                          {1, 1, 0, 0, {nullptr, ZQ_UNPRINTABLE_REFUSE}}, state);
  expected.insert(expected.end(), row.begin(), row.end());
  expected.insert(expected.end(), chinese.begin(), chinese.end());
  ZqCloseLink(link);
  EXPECT_EQ(Captured(), expected);
  // The row left Chinese mode (FS .) to put the é in a one-byte table.
  const Bytes leaveChinese{0x1C, 0x2E};
  EXPECT_NE(std::search(row.begin(), row.end(), leaveChinese.begin(), leaveChinese.end()), row.end());
}

TEST_F(PrintTable, BadSpecsAreRefusedWithNothingSent) {
  struct Bad {
    std::vector<std::string> items;
    std::string message;
  };
  const Bad cases[] = {
      {{"--columns", "24,x", "--row", "a|b"}, "--columns takes widths in cells"},
      {{"--columns", "24,-8", "--row", "a|b"}, "--columns takes widths in cells"},
      {{"--columns", "", "--row", "a"}, "--columns needs at least one width"},
      {{"--align", "l,q", "--row", "a|b"}, "--align takes l, c or r"},
      {{"--row-size", "9", "--row", "a"}, "--row-size takes 1 to 8"},
      {{"--row"}, "--row needs a value"},
      {{"--columns", "30,30", "--row", "a|b"}, "the columns take 60 cells, the paper holds 48"},
      {{"--width", "384", "--columns", "24,16", "--row", "a|b"}, "the columns take 40 cells, the paper holds 32"},
      {{"--columns", "24,8,16", "--row", "a|b"}, "the row has 2 cells, --columns gives 3 widths"},
      {{"--align", "l,r", "--row", "a|b|c"}, "the row has 3 cells, --align gives 2 alignments"},
      {{"--profile", "generic-80mm", "--row", "Tea|茶"}, "cell 2: U+8336 is in none of the printer's tables"},
      {{"--encoding", "gb18030", "--columns", "1,0", "--row", "中|a"}, "wider than its column"},
  };
  for (const Bad& bad : cases) {
    std::vector<std::string> args{"print", "--quiet", "--to", Capture(), "--text", "before"};
    args.insert(args.end(), bad.items.begin(), bad.items.end());
    const CommandRun run = RunPelcor(args);
    EXPECT_EQ(run.exitCode, 2) << bad.message;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    EXPECT_TRUE(NothingSent()) << bad.message;
  }
}

}  // namespace
}  // namespace pelcor::test
