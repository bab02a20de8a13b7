// Receipts made by other open-source ESC/POS encoders (see corpus/VERSIONS.md)
// render as their authors meant: no command is left unknown, malformed or cut
// short, every character is in its code page, every code scans back to the
// data encoded, and every text line sent reads back from the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "corpus_reading.h"
#include "render_helpers.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/png_output.h"
#include "zbar_reader.h"

namespace vprinter {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = CORPUS_DIR;

struct CorpusCase {
  const char* fixture;  // fixtures/<fixture>.bin
  const char* encoder;
  // The feature of the virtual printer this receipt still waits for; empty
  // when it must pass today. A waiting receipt runs every check all the same
  // and is reported as skipped with what failed, or fails once nothing does
  // (then the mark has to go).
  const char* awaits;
};

std::ostream& operator<<(std::ostream& out, const CorpusCase& c) { return out << c.fixture; }

struct Expected {
  std::vector<std::string> texts;        // printed and read back from the page
  std::vector<std::string> codes;        // as zbarimg reports them
  std::vector<std::string> decodedOnly;  // printed; a script tesseract's English model cannot read
  int cuts = 0;                          // GS V commands the receipt sends

  std::vector<std::string> AllTexts() const {
    std::vector<std::string> all = texts;
    all.insert(all.end(), decodedOnly.begin(), decodedOnly.end());
    return all;
  }
};

// expectations.tsv: fixture, kind (text, code or decoded) and value, tab-separated;
// written by generate.mjs from the same inputs the encoders were given.
std::map<std::string, Expected> ReadExpectations() {
  std::map<std::string, Expected> all;
  std::ifstream in(kCorpus / "expectations.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string kind = line.substr(a + 1, b - a - 1);
    Expected& e = all[line.substr(0, a)];
    if (kind == "cuts") {
      e.cuts = std::stoi(line.substr(b + 1));
      continue;
    }
    (kind == "code" ? e.codes : kind == "decoded" ? e.decodedOnly : e.texts).push_back(line.substr(b + 1));
  }
  return all;
}

test::Bytes ReadFixture(const std::string& name) {
  std::ifstream in(kCorpus / "fixtures" / (name + ".bin"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// These encoders write for printers with single-byte code pages: their
// streams never ask for two-byte characters, and some (node-thermal-printer)
// never turn them off either, as a Western printer needs no such command.
PrinterConfig WesternPrinter() {
  PrinterConfig config;
  config.widthDots = 576;
  config.chineseMode = false;
  config.recordCells = true;
  return config;
}

std::vector<std::string> StreamProblems(const RenderResult& result, const Expected& expected) {
  std::vector<std::string> problems;
  const auto cuts = std::count_if(result.events.begin(), result.events.end(),
                                  [](const PrinterEvent& e) { return e.kind == PrinterEvent::Kind::kCut; });
  if (cuts != expected.cuts) {
    problems.push_back(std::to_string(cuts) + " cuts, " + std::to_string(expected.cuts) + " sent");
  }
  for (const PrinterEvent& event : result.events) {
    if (event.kind == PrinterEvent::Kind::kUnknown || event.kind == PrinterEvent::Kind::kMalformed ||
        event.kind == PrinterEvent::Kind::kTruncated) {
      problems.push_back("stream at " + std::to_string(event.offset) + ": " + event.detail);
    }
  }
  std::size_t replaced = 0;
  for (const PlacedCell& cell : result.cells) replaced += cell.character == U'\uFFFD' ? 1 : 0;
  if (replaced > 0) problems.push_back(std::to_string(replaced) + " characters not in their code page");
  if (result.pages.empty()) problems.push_back("no page printed");
  return problems;
}

// The characters the interpreter decoded must be the ones sent, exactly: a
// wrong code page shows here whatever the glyphs look like.
std::vector<std::string> CharacterProblems(const RenderResult& result, const Expected& expected) {
  const std::vector<std::string> placed = test::PlacedLines(result.cells);
  std::vector<std::string> problems;
  for (const std::string& line : expected.AllTexts()) {
    const test::LineMatch match = test::BestMatch(line, placed);
    if (match.distance > 0) {
      problems.push_back("line \"" + line + "\" not printed as sent (closest \"" + match.closest + "\")");
    }
  }
  return problems;
}

// Text on the page that nobody sent: a command's parameters printed as
// characters (a command skipped by too few bytes) show up here. Each decoded
// line less the lines sent and the codes' data (their human-readable line)
// must leave nothing but blanks, or a rule (a line-drawing character repeated).
std::vector<std::string> StrayText(const RenderResult& result, const Expected& expected) {
  std::vector<std::u32string> sent;
  for (const std::string& line : expected.AllTexts()) sent.push_back(test::Squeezed(test::DecodeUtf8(line)));
  for (const std::string& code : expected.codes) sent.push_back(test::DecodeUtf8(code.substr(code.find(':') + 1)));
  std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::vector<std::string> problems;
  for (const std::string& placed : test::PlacedLines(result.cells)) {
    std::u32string rest = test::Squeezed(test::DecodeUtf8(placed));
    for (const std::u32string& s : sent) {
      for (std::size_t at = rest.find(s); !s.empty() && at != std::u32string::npos; at = rest.find(s)) rest.erase(at, s.size());
    }
    std::erase_if(rest, [](char32_t c) { return c == U' ' || c == U'*'; });  // CODE39 prints its start and stop as *
    const bool rule = rest.size() >= 8 && std::u32string_view(U"-_\u2500\u2550").find(rest[0]) != std::u32string_view::npos &&
                      rest.find_first_not_of(rest[0]) == std::u32string::npos;
    if (!rest.empty() && !rule) problems.push_back("stray text \"" + test::EncodeUtf8(rest) + "\" in \"" + placed + "\"");
  }
  return problems;
}

std::vector<std::string> CodeProblems(const fs::path& picture, const Expected& expected) {
  std::vector<std::string> scanned = test::ScanWithZbar(picture);
  std::vector<std::string> wanted = expected.codes;
  std::sort(scanned.begin(), scanned.end());
  std::sort(wanted.begin(), wanted.end());
  if (scanned == wanted) return {};
  return {"codes scanned " + ::testing::PrintToString(scanned) + ", encoded " + ::testing::PrintToString(wanted)};
}

std::vector<std::string> TextProblems(const fs::path& picture, const Expected& expected) {
  const std::vector<std::string> read = test::ReadWithTesseract(picture);
  std::vector<std::string> problems;
  for (const std::string& line : expected.texts) {
    const test::LineMatch match = test::BestMatch(line, read, /*baseLetters=*/true);
    if (match.distance > test::kLineTolerance) {
      problems.push_back("line \"" + line + "\" not read back (closest \"" + match.closest +
                         "\", distance " + std::to_string(match.distance) + ")");
    }
  }
  return problems;
}

// Every check on one receipt, each problem as a line.
std::vector<std::string> CorpusProblems(const std::string& fixture, const test::Bytes& bytes, const Expected& expected) {
  const RenderResult result = Render(bytes, WesternPrinter());
  std::vector<std::string> problems = StreamProblems(result, expected);
  if (result.pages.empty()) return problems;
  for (std::string& p : CharacterProblems(result, expected)) problems.push_back(std::move(p));
  for (std::string& p : StrayText(result, expected)) problems.push_back(std::move(p));
  pelcor::test::TempWorkDir folder;
  const fs::path codes = folder.Path() / (fixture + ".png");
  WritePngStrip(result.pages, codes.string(), 40);
  for (std::string& p : CodeProblems(codes, expected)) problems.push_back(std::move(p));
  const fs::path text = folder.Path() / (fixture + "_read.png");
  test::WriteReadableStrip(result, text, 3);
  for (std::string& p : TextProblems(text, expected)) problems.push_back(std::move(p));
  return problems;
}

bool ToolsInstalled() { return test::ZbarInstalled() && test::TesseractInstalled(); }

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, RendersScansAndReadsBack) {
  if (!ToolsInstalled()) GTEST_SKIP() << "zbarimg (zbar-tools) or tesseract (tesseract-ocr) is not installed";
  const CorpusCase& c = GetParam();
  const auto expectations = ReadExpectations();
  const auto expected = expectations.find(c.fixture);
  ASSERT_NE(expected, expectations.end()) << "no expectations for " << c.fixture;
  ASSERT_FALSE(expected->second.texts.empty());
  const test::Bytes bytes = ReadFixture(c.fixture);
  ASSERT_FALSE(bytes.empty()) << "fixture " << c.fixture << " missing";

  const std::vector<std::string> problems = CorpusProblems(c.fixture, bytes, expected->second);
  std::string listed;
  for (const std::string& p : problems) listed += "\n  " + p;
  if (std::strlen(c.awaits) == 0) {
    EXPECT_TRUE(problems.empty()) << c.fixture << " (" << c.encoder << "):" << listed;
  } else if (problems.empty()) {
    FAIL() << c.fixture << " passes now: remove its mark awaiting " << c.awaits;
  } else {
    GTEST_SKIP() << c.fixture << " awaits " << c.awaits << ":" << listed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Receipts, Corpus,
    ::testing::Values(
        CorpusCase{"pos_styles", "@point-of-sale/receipt-printer-encoder", ""},
        CorpusCase{"pos_codepages", "@point-of-sale/receipt-printer-encoder", ""},
        CorpusCase{"pos_codes", "@point-of-sale/receipt-printer-encoder", ""},
        CorpusCase{"pos_pictures", "@point-of-sale/receipt-printer-encoder", ""},
        CorpusCase{"ntp_styles", "node-thermal-printer", ""},
        CorpusCase{"ntp_codepages", "node-thermal-printer", ""},
        CorpusCase{"ntp_codes", "node-thermal-printer", ""},
        CorpusCase{"ntp_pictures", "node-thermal-printer", ""},
        CorpusCase{"rl_styles", "receiptline", ""},
        CorpusCase{"rl_cp858", "receiptline", ""},
        CorpusCase{"rl_cp1252", "receiptline", ""},
        CorpusCase{"rl_multilingual", "receiptline", ""},
        CorpusCase{"rl_codes_graphics", "receiptline", ""},
        CorpusCase{"rl_codes_raster", "receiptline", ""},
        CorpusCase{"nep_pictures", "@node-escpos/core", ""}),
    [](const auto& test_info) { return std::string(test_info.param.fixture); });

// The checks above find a receipt that went wrong: each fault is made in a
// fixture's bytes and must show up as the problem named.
struct Fault {
  const char* name;
  const char* fixture;
  std::string from, to;  // the bytes replaced (first place found)
  const char* reported;  // part of the problem it must cause
};

std::ostream& operator<<(std::ostream& out, const Fault& f) { return out << f.name; }

class CorpusFault : public ::testing::TestWithParam<Fault> {};

TEST_P(CorpusFault, IsReported) {
  if (!ToolsInstalled()) GTEST_SKIP() << "zbarimg (zbar-tools) or tesseract (tesseract-ocr) is not installed";
  const Fault& f = GetParam();
  std::string bytes;
  for (std::uint8_t b : ReadFixture(f.fixture)) bytes.push_back(static_cast<char>(b));
  const std::size_t at = bytes.find(f.from);
  ASSERT_NE(at, std::string::npos) << "bytes to change not found in " << f.fixture;
  bytes.replace(at, f.from.size(), f.to);
  const std::vector<std::string> problems =
      CorpusProblems(f.fixture, test::Bytes(bytes.begin(), bytes.end()), ReadExpectations().at(f.fixture));
  const bool found = std::any_of(problems.begin(), problems.end(),
                                 [&](const std::string& p) { return p.find(f.reported) != std::string::npos; });
  EXPECT_TRUE(found) << "expected \"" << f.reported << "\" among " << ::testing::PrintToString(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CorpusFault,
    ::testing::Values(
        // A line left out is missing both from the decoded text and the page.
        Fault{"line_left_out_decoded", "pos_styles", "Tall line", "", "line \"Tall line\" not printed as sent"},
        Fault{"line_left_out_read", "pos_styles", "Tall line", "", "line \"Tall line\" not read back"},
        // Letters swapped in a line: the page no longer reads as sent.
        Fault{"line_garbled_read", "ntp_styles", "Centred line", "Cnetred lnie", "line \"Centred line\" not read back"},
        // WPC1252 swapped for PC437 before "Crème brûlée € 4,20".
        Fault{"wrong_code_page", "pos_codepages", std::string("\x1bt\x10", 3), std::string("\x1bt\x00", 3),
              "line \"Crème brûlée € 4,20\" not printed as sent"},
        // A character the code page has no glyph for.
        Fault{"byte_outside_code_page", "rl_cp1252", std::string("\x80", 1), std::string("\x81", 1),
              "characters not in their code page"},
        // Characters nobody sent, as a command's parameters printed as text.
        Fault{"text_nobody_sent", "pos_styles", "Wide line", "Wide line A0", "stray text \"A0\""},
        // The rule's 0x95 read in PC437 instead of the katakana page.
        Fault{"rule_in_wrong_code_page", "rl_multilingual", std::string("\x1bt\x01\x95", 4),
              std::string("\x1bt\x00\x95", 4), "stray text \"òòòòòòòò"},
        // A cut left out.
        Fault{"cut_left_out", "ntp_styles", std::string("\x1dV\x00", 3), "", "0 cuts, 1 sent"},
        // Data of a bar code changed after encoding.
        Fault{"code_data_changed", "pos_codes", "POS-128-ok", "POS-128-no", "codes scanned"},
        // A QR code left out.
        Fault{"qr_left_out", "ntp_codes", std::string("\x1d(k\x03\x00" "1Q0", 8), "", "codes scanned"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace vprinter
