// text/plain jobs (printer_app/text_filter.cpp): printed as text in the
// printer's own characters for the printer's profile, read back from the
// virtual printer cell by cell. A character no table holds prints as '?'
// and the job's message names it; a file that is not UTF-8 ends its job
// with nothing sent.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "virtual_printer/interpreter.h"
#include "picture_bytes.h"
#include "support/utf8_text.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the virtual printer printed: each printed line's characters, left
// to right, lines top to bottom over every page; and its cuts.
struct PrintedText {
  std::vector<std::string> lines;
  int cuts = 0;
};

PrintedText ReadPrintedText(const std::vector<std::uint8_t>& bytes) {
  vprinter::PrinterConfig config;
  config.recordCells = true;
  const vprinter::RenderResult result = vprinter::Render(bytes, config);
  std::map<std::pair<std::size_t, int>, std::vector<std::pair<int, char32_t>>> rows;
  for (const vprinter::PlacedCell& cell : result.cells) rows[{cell.page, cell.y}].push_back({cell.x, cell.character});
  PrintedText printed;
  for (auto& [where, cells] : rows) {
    std::sort(cells.begin(), cells.end());
    std::string line;
    for (const auto& [x, character] : cells) line += Utf8Of(character);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    printed.lines.push_back(line);
  }
  printed.cuts = static_cast<int>(std::count_if(result.events.begin(), result.events.end(), [](const auto& event) {
    return event.kind == vprinter::PrinterEvent::Kind::kCut;
  }));
  return printed;
}

class TextJobTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Running()) << server_.Log(); }

  fs::path CaptureFile() const { return server_.Folder() / "capture.bin"; }

  // The printer, a capture of the given model (its profile says which
  // characters it has).
  void AddPrinter(const std::string& profile) {
    ASSERT_EQ(server_.AddPrinter("receipt", "pelcor_80mm",
                                 "pelcor-file:" + CaptureFile().string() + "?profile=" + profile),
              "");
  }

  fs::path WriteDocument(const std::string& contents) {
    const fs::path file = server_.Folder() / "document.txt";
    EXPECT_TRUE(WriteBytes(file, std::vector<std::uint8_t>(contents.begin(), contents.end())));
    return file;
  }

  ProcessResult PrintAndWait(const fs::path& file, const std::string& cut = "job") {
    return RunIpptool(server_.PrinterUri("receipt"), kPrintAndWaitTest,
                      {{"filename", file.string()}, {"format", "text/plain"}, {"jobname", "text"}, {"cut", cut}});
  }

  AppServer server_;
};

TEST_F(TextJobTest, PrintersAdvertiseTextAmongTheirFormats) {
  AddPrinter("generic-80mm");
  ipp_t* request = NewPrinterRequest(server_.Port(), "receipt", IPP_OP_GET_PRINTER_ATTRIBUTES);
  const char* wanted = "document-format-supported";
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, &wanted);
  ipp_t* response = SendRequest(server_.Port(), request, "/ipp/print/receipt", 10s);
  ASSERT_NE(response, nullptr);
  ipp_attribute_t* formats = ippFindAttribute(response, wanted, IPP_TAG_MIMETYPE);
  ASSERT_NE(formats, nullptr);
  EXPECT_TRUE(ippContainsString(formats, "text/plain"));
  ippDelete(response);
}

// Chinese in the two-byte mode, accented Latin and the euro sign in the
// one-byte tables, CR LF and lone CR line ends made into line feeds.
TEST_F(TextJobTest, ChineseAndLatinPrintInThePrintersOwnCharacters) {
  AddPrinter("pelcor-reference");
  const fs::path file = WriteDocument("Caf\u00e9 \u5496\u5561 2\r\nTotal 12,50 \u20ac\rDank\u00eb \u8c22\u8c22\n\nEnd");
  const ProcessResult printed = PrintAndWait(file);
  ASSERT_EQ(LastJobState(printed.output), "completed") << printed.output << server_.Log();
  const std::vector<std::uint8_t> bytes = ReadWholeFile(CaptureFile());
  const PrintedText text = ReadPrintedText(bytes);
  EXPECT_EQ(text.lines, (std::vector<std::string>{"Caf\u00e9 \u5496\u5561 2", "Total 12,50 \u20ac",
                                                  "Dank\u00eb \u8c22\u8c22", "End"}));
  EXPECT_EQ(text.cuts, 1);
  // Text, not a picture of it: a few bytes a character.
  EXPECT_LT(bytes.size(), 200u);
}

// The character is named in the job's message; the rest of the receipt
// prints, the character as '?'.
TEST_F(TextJobTest, CharacterNoTableHoldsPrintsAsAQuestionMarkAndIsNamed) {
  AddPrinter("pelcor-reference");
  const fs::path file = WriteDocument("Guest\nHello \U0001F600 Anna\n");
  const ProcessResult printed = PrintAndWait(file);
  ASSERT_EQ(LastJobState(printed.output), "completed") << printed.output << server_.Log();
  EXPECT_NE(printed.output.find("U+1F600"), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("line 2"), std::string::npos) << printed.output;
  EXPECT_EQ(ReadPrintedText(ReadWholeFile(CaptureFile())).lines, (std::vector<std::string>{"Guest", "Hello ? Anna"}));
}

// A model without the two-byte mode: the Chinese is named, the Latin prints.
TEST_F(TextJobTest, ChineseOnAModelWithoutItIsNamed) {
  AddPrinter("epson-tm-t20iii");
  const fs::path file = WriteDocument("Tea \u8336 3.00\n");
  const ProcessResult printed = PrintAndWait(file);
  ASSERT_EQ(LastJobState(printed.output), "completed") << printed.output << server_.Log();
  EXPECT_NE(printed.output.find("U+8336"), std::string::npos) << printed.output;
  EXPECT_EQ(ReadPrintedText(ReadWholeFile(CaptureFile())).lines, (std::vector<std::string>{"Tea ? 3.00"}));
}

// A form feed starts a page: cut after every page when the job says so.
TEST_F(TextJobTest, FormFeedsArePagesCutAsTheJobAsks) {
  AddPrinter("pelcor-reference");
  const fs::path file = WriteDocument("first\fsecond\n\f");
  const ProcessResult printed = PrintAndWait(file, "page");
  ASSERT_EQ(LastJobState(printed.output), "completed") << printed.output << server_.Log();
  const PrintedText text = ReadPrintedText(ReadWholeFile(CaptureFile()));
  EXPECT_EQ(text.lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(text.cuts, 2);
}

TEST_F(TextJobTest, TextThatIsNotUtf8IsRefusedWithNothingSent) {
  AddPrinter("pelcor-reference");
  const fs::path file = WriteDocument("Caf\xE9 au lait\n");  // Latin-1
  const ProcessResult printed = PrintAndWait(file);
  EXPECT_EQ(LastJobState(printed.output), "aborted") << printed.output << server_.Log();
  EXPECT_NE(printed.output.find("document-format-error"), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("not UTF-8: byte 0xE9 on line 1"), std::string::npos) << printed.output;
  EXPECT_TRUE(ReadWholeFile(CaptureFile()).empty()) << "the refused job sent bytes to the printer";
}

}  // namespace
}  // namespace pelcor::test
