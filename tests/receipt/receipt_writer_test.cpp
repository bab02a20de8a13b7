// A receipt document written as ESC/POS and printed by the virtual printer:
// every character lands on the cell the layout gave it, styles come out as
// the markup asks, symbols sit between their alignment bytes, and what the
// content cannot print is reported with its line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "escpos_bytes.h"
#include "layout_helpers.h"
#include "receipt/receipt_markup.h"
#include "receipt/receipt_writer.h"
#include "support/gbk.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::receipt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The virtual printer reads two-byte characters as GBK after power-on: text
// goes out as GBK, the one-byte half as ASCII. Symbols and pictures become
// marker bytes the test can find.
class GbkContent : public ReceiptContent {
 public:
  std::string Text(std::string_view utf8, Bytes& out) override {
    try {
      const std::string gbk = pelcor::test::Utf8ToGbk(std::string(utf8));
      out.insert(out.end(), gbk.begin(), gbk.end());
      return "";
    } catch (const std::invalid_argument&) {
      return "no GBK character for part of '" + std::string(utf8) + "'";
    }
  }
  std::string Barcode(const BarcodeRequest& request, Bytes& out) override {
    if (request.data == "bad") return "the bar code cannot carry 'bad'";
    out.push_back(0xB0);
    return "";
  }
  std::string Qr(const QrRequest&, Bytes& out) override {
    out.push_back(0xB1);
    return "";
  }
  std::string Picture(const Bytes& png, Bytes& out) override {
    out.push_back(static_cast<std::uint8_t>(png.size()));
    return "";
  }
};

constexpr int kCellDots = 12;  // font A on the virtual printer's 576 dots: 48 cells

TEST(ReceiptWriter, TheVirtualPrinterPutsEveryCharacterOnItsCell) {
  const std::string markup =
      "{width: * 8}\n"
      "\"Item\" | \"Price\"\n"
      "Asparagus | 0.99\n"
      "西兰花和胡萝卜的沙拉需要换行打印才放得下的长名字 | 12.50\n"
      "_Broccoli_ 中文 | 1.99\n"
      "---\n"
      "^TOTAL | ^5.97\n"
      "{width: auto}\n"
      "`Thank you` | ^^中\n"
      "=\n";
  MarkupSettings settings;
  settings.paperCells = 48;
  const ReceiptDocument document = ReadReceiptMarkup(markup, settings);
  ASSERT_TRUE(document.problems.empty()) << document.problems.front().what;
  GbkContent content;
  const EscposReceipt receipt = RenderEscpos(document, content);
  ASSERT_TRUE(receipt.problems.empty()) << receipt.problems.front().what;

  vprinter::PrinterConfig config;
  config.recordCells = true;
  const vprinter::RenderResult printed = vprinter::Render(receipt.bytes, config);
  ASSERT_EQ(printed.pages.size(), 1u);
  for (const vprinter::PrinterEvent& event : printed.events) {
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kMalformed) << event.detail;
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kUnknown) << event.detail;
  }

  // The characters the document places, in order, against the ones printed.
  std::vector<layout::test::PlacedCharacter> expected;
  std::vector<std::size_t> lineOf;
  std::size_t lines = 0;
  for (const ReceiptOperation& op : document.operations) {
    if (op.kind != ReceiptOperation::Kind::kText && op.kind != ReceiptOperation::Kind::kRule) continue;
    for (const auto& p : layout::test::Place(op.line)) {
      if (p.character == U' ') continue;
      expected.push_back(p);
      lineOf.push_back(lines);
    }
    ++lines;
  }
  std::vector<vprinter::PlacedCell> inked;
  for (const vprinter::PlacedCell& cell : printed.cells) {
    if (cell.character != U' ') inked.push_back(cell);
  }
  ASSERT_EQ(inked.size(), expected.size());
  EXPECT_EQ(lines, 8u);  // seven lines of text and rule, the long Chinese name on two
  int lastBottom = -1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("character " + std::to_string(i));
    EXPECT_EQ(inked[i].character, expected[i].character);
    EXPECT_EQ(inked[i].x, expected[i].start * kCellDots);
    EXPECT_EQ(inked[i].width, expected[i].cells * kCellDots);
    EXPECT_EQ(inked[i].height, 24 * expected[i].style.height);
    // Each printed line below the one before.
    const int bottom = inked[i].y + inked[i].height;
    if (i > 0 && lineOf[i] != lineOf[i - 1]) {
      EXPECT_GT(bottom, lastBottom);
    }
    lastBottom = bottom;
  }

  // "Thank you" is printed white on black: the space between its words too.
  for (std::size_t i = 0; i + 1 < inked.size(); ++i) {
    if (inked[i].character != U'k' || inked[i + 1].character != U'y') continue;
    const vprinter::Page& page = printed.pages[0];
    int black = 0;
    const int x0 = inked[i].x + kCellDots;
    for (int y = inked[i].y; y < inked[i].y + 24; ++y) {
      for (int x = x0; x < x0 + kCellDots; ++x) black += page.Dot(x, y) ? 1 : 0;
    }
    EXPECT_GT(black, kCellDots * 24 * 3 / 4);
  }

  int cuts = 0;
  for (const vprinter::PrinterEvent& event : printed.events) cuts += event.kind == vprinter::PrinterEvent::Kind::kCut;
  EXPECT_EQ(cuts, 1);
}

TEST(ReceiptWriter, StylesAreSentWhereTheyChangeAndEndPlain) {
  using namespace pelcor::escpos;
  MarkupSettings settings;
  settings.paperCells = 8;
  const ReceiptDocument document = ReadReceiptMarkup("|\"a\"_b_\n|^c", settings);
  GbkContent content;
  const EscposReceipt receipt = RenderEscpos(document, content);
  const Bytes expected = {
      kEsc, esc::kEmphasized, 1, 'a', kEsc, esc::kEmphasized, 0,
      kEsc, esc::kUnderline, 1, kFs, fs::kUnderline, 1, 'b', kLf,            // padding after b is not sent
      kEsc, esc::kUnderline, 0, kFs, fs::kUnderline, 0, kGs, gs::kCharacterSize, 0x10, 'c', kLf,
      kGs, gs::kCharacterSize, 0x00,                                          // plain again at the end
  };
  EXPECT_EQ(receipt.bytes, expected);
}

TEST(ReceiptWriter, SymbolsArePlacedAndRefusalsReportedWithTheirLine) {
  using namespace pelcor::escpos;
  const ReceiptDocument document = ReadReceiptMarkup(
      "{align: right; code: 123}\n{code: bad}\n{option: qrcode; align: left; code: q}\n{image: iVBORw0KGgo=}\n"
      "{command: \\x1b\\x40}\n|^x");
  GbkContent content;
  const EscposReceipt receipt = RenderEscpos(document, content);
  const Bytes expected = {
      kEsc, esc::kAlign, 2, 0xB0, kEsc, esc::kAlign, 0,  // bar code at the right
      kEsc, esc::kAlign, 0, 0xB1, kEsc, esc::kAlign, 0,  // QR code at the left
      kEsc, esc::kAlign, 0, 8, kEsc, esc::kAlign, 0,     // picture: the test's marker is its size
      kEsc, esc::kInitialize,                            // the markup's own command
      // After a command every style is sent again.
      kEsc, esc::kEmphasized, 0, kEsc, esc::kUnderline, 0, kFs, fs::kUnderline, 0, kGs, gs::kReverse, 0,
      kGs, gs::kCharacterSize, 0x10, 'x', kLf, kGs, gs::kCharacterSize, 0x00,
  };
  EXPECT_EQ(receipt.bytes, expected);
  ASSERT_EQ(receipt.problems.size(), 1u);
  EXPECT_EQ(receipt.problems[0].line, 2);
  EXPECT_NE(receipt.problems[0].what.find("cannot carry"), std::string::npos);
}

TEST(ReceiptWriter, TextTheContentRefusesIsReportedAndLeftOut) {
  const ReceiptDocument document = ReadReceiptMarkup("ok\n|\u263A smile");  // no GBK character for U+263A
  GbkContent content;
  const EscposReceipt receipt = RenderEscpos(document, content);
  ASSERT_EQ(receipt.problems.size(), 1u);
  EXPECT_EQ(receipt.problems[0].line, 2);
  const std::string printed(receipt.bytes.begin(), receipt.bytes.end());
  EXPECT_NE(printed.find("ok"), std::string::npos);
  EXPECT_EQ(printed.find("smile"), std::string::npos);
}

TEST(ReceiptWriter, FeedsAndCuts) {
  using namespace pelcor::escpos;
  GbkContent content;
  const EscposReceipt receipt = RenderEscpos(ReadReceiptMarkup("\n\n\n===="), content);
  EXPECT_EQ(receipt.bytes, (Bytes{kEsc, esc::kFeedLines, 3, kGs, gs::kCut, gs::kCutPartialAfterFeed, 0}));
}

}  // namespace
}  // namespace pelcor::receipt
