/*
 * Walks a receipt document and turns each operation into calls on a writer, whose ESC/POS form
 * gathers the printer's bytes. The writer remembers the style the printer is in and sends only
 * what changes, while text, symbols and pictures are encoded by the content object it was given.
 * Whatever the content cannot encode is left out and noted with its markup line. Rendering ends by
 * returning the printer to plain style and joining the reading and printing problems in line
 * order.
 */
#include "receipt/receipt_writer.h"

#include <algorithm>

#include "escpos_bytes.h"
#include "escpos_commands.h"

namespace pelcor::receipt {
namespace {

using namespace pelcor::escpos;
using Kind = ReceiptOperation::Kind;

// Writes the spans of `line` without the plain spaces that end it.
void WriteWithoutTrailingPadding(const layout::PrintedLine& line, ReceiptWriter& writer) {
  // Looks from the end for the last span that must be written. Plain "Total" followed by a plain
  // span of blanks gives count 1 and lastLength 5. A styled span stops the search at its full
  // length, since underlined or inverted blanks show on paper. A wholly blank line writes no text,
  // only its line end.
  std::size_t count = line.spans.size();
  std::size_t lastLength = 0;  // of the last span written
  while (count > 0) {
    const layout::PrintedSpan& span = line.spans[count - 1];
    lastLength = span.utf8.size();
    if (!span.style.IsPlain()) break;
    const std::size_t last = span.utf8.find_last_not_of(' ');
    if (last != std::string::npos) {
      lastLength = last + 1;
      break;
    }
    --count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = line.spans[i].utf8;
    writer.Text(i + 1 == count ? text.substr(0, lastLength) : text, line.spans[i].style);
  }
}

// The operand of ESC a: 0 left, 1 centre, 2 right.
std::uint8_t AlignByte(layout::Alignment align) {
  return align == layout::Alignment::kLeft ? 0 : align == layout::Alignment::kCenter ? 1 : 2;
}

}  // namespace

void WriteReceipt(const ReceiptDocument& document, ReceiptWriter& writer) {
  for (const ReceiptOperation& op : document.operations) {
    // Comes before the operation's own calls, so that a problem found in them carries the right
    // line.
    writer.BeginOperation(op.sourceLine);
    switch (op.kind) {
      case Kind::kText:
      case Kind::kRule:
        WriteWithoutTrailingPadding(op.line, writer);
        writer.EndLine();
        break;
      case Kind::kFeed: writer.Feed(op.feedLines); break;
      case Kind::kCut: writer.Cut(); break;
      case Kind::kBarcode: writer.Barcode(op.barcode, op.align); break;
      case Kind::kQrCode: writer.Qr(op.qr, op.align); break;
      case Kind::kPicture: writer.Picture(op.bytes, op.align); break;
      case Kind::kCommand: writer.Command(op.bytes); break;
    }
  }
}

// Compares the wanted style with the one last sent, field by field, and sends the differences. It
// has to run before the bytes it applies to, and every style change goes through it, or `style_`
// would no longer match the printer.
void EscposReceiptWriter::SetStyle(const layout::TextStyle& style) {
  if (!styleKnown_) {
    // Unlike every field of the printer's style, so that each is sent.
    style_ = layout::TextStyle{!style.emphasis, !style.underline, !style.invert, 0, 0};
    styleKnown_ = true;
  }
  if (style.emphasis != style_.emphasis) {
    bytes_.insert(bytes_.end(), {kEsc, esc::kEmphasized, style.emphasis ? std::uint8_t{1} : std::uint8_t{0}});
  }
  if (style.underline != style_.underline) {
    // ESC - for one-byte characters, FS - for two-byte ones.
    const std::uint8_t on = style.underline ? 1 : 0;
    bytes_.insert(bytes_.end(), {kEsc, esc::kUnderline, on, kFs, fs::kUnderline, on});
  }
  if (style.invert != style_.invert) {
    bytes_.insert(bytes_.end(), {kGs, gs::kReverse, style.invert ? std::uint8_t{1} : std::uint8_t{0}});
  }
  if (style.width != style_.width || style.height != style_.height) {
    const int w = std::clamp(style.width, 1, 8) - 1;
    const int h = std::clamp(style.height, 1, 8) - 1;
    // One byte carries both sizes, so a change in either sends both. Each is stored less one,
    // width in the high half: width 2 and height 3 give 1 and 2, so 0x12.
    bytes_.insert(bytes_.end(), {kGs, gs::kCharacterSize, static_cast<std::uint8_t>(w << 4 | h)});
  }
  style_ = style;
}

void EscposReceiptWriter::Text(std::string_view utf8, const layout::TextStyle& style) {
  std::vector<std::uint8_t>& encoded = encoded_;  // kept from span to span: no allocation each
  encoded.clear();
  // Encoded before the style is touched, so a span that cannot be printed sends no style bytes
  // either.
  const std::string problem = content_.Text(utf8, encoded);
  if (!problem.empty()) {
    problems_.push_back(MarkupProblem{sourceLine_, problem});
    return;
  }
  SetStyle(style);
  bytes_.insert(bytes_.end(), encoded.begin(), encoded.end());
}

void EscposReceiptWriter::EndLine() { bytes_.push_back(kLf); }

void EscposReceiptWriter::Feed(int lines) {
  // The count is a single byte, so longer feeds are split: 300 lines go out as 255 and 45. Zero or
  // less sends nothing.
  for (int left = std::max(lines, 0); left > 0; left -= 255) {
    bytes_.insert(bytes_.end(), {kEsc, esc::kFeedLines, static_cast<std::uint8_t>(std::min(left, 255))});
  }
}

// The common end of Barcode, Qr and Picture. They encode into a buffer of their own because the
// alignment has to go out before the symbol, and only if there is one to print.
void EscposReceiptWriter::Placed(layout::Alignment align, const std::string& problem,
                                 const std::vector<std::uint8_t>& symbol) {
  if (!problem.empty()) {
    problems_.push_back(MarkupProblem{sourceLine_, problem});
    return;
  }
  // Symbols print in plain style: the character size would also stretch a
  // bar code's text under it.
  SetStyle(layout::TextStyle{});
  bytes_.insert(bytes_.end(), {kEsc, esc::kAlign, AlignByte(align)});
  bytes_.insert(bytes_.end(), symbol.begin(), symbol.end());
  // Back to left, because text lines arrive already padded to their place; any other alignment
  // would shift them again.
  bytes_.insert(bytes_.end(), {kEsc, esc::kAlign, 0});
}

void EscposReceiptWriter::Barcode(const BarcodeRequest& request, layout::Alignment align) {
  std::vector<std::uint8_t> symbol;
  const std::string problem = content_.Barcode(request, symbol);
  Placed(align, problem, symbol);
}

void EscposReceiptWriter::Qr(const QrRequest& request, layout::Alignment align) {
  std::vector<std::uint8_t> symbol;
  const std::string problem = content_.Qr(request, symbol);
  Placed(align, problem, symbol);
}

void EscposReceiptWriter::Picture(const std::vector<std::uint8_t>& png, layout::Alignment align) {
  std::vector<std::uint8_t> picture;
  const std::string problem = content_.Picture(png, picture);
  Placed(align, problem, picture);
}

void EscposReceiptWriter::Command(const std::vector<std::uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  content_.CommandSent();
  // The command may have changed any style: each is sent again before the
  // next text that has one.
  styleKnown_ = false;
}

void EscposReceiptWriter::Cut() {
  const auto cut = escpos::CutCommand();
  bytes_.insert(bytes_.end(), cut.begin(), cut.end());
}

// Sends nothing if the printer is already in plain style. After a command of the markup's own the
// style is unknown, so every field is sent.
void EscposReceiptWriter::Finish() { SetStyle(layout::TextStyle{}); }

EscposReceipt RenderEscpos(const ReceiptDocument& document, ReceiptContent& content) {
  EscposReceiptWriter writer(content);
  WriteReceipt(document, writer);
  writer.Finish();
  EscposReceipt receipt;
  receipt.bytes = writer.Bytes();
  receipt.problems = document.problems;
  receipt.problems.insert(receipt.problems.end(), writer.Problems().begin(), writer.Problems().end());
  std::stable_sort(receipt.problems.begin(), receipt.problems.end(),
                   [](const MarkupProblem& a, const MarkupProblem& b) { return a.line < b.line; });
  return receipt;
}

}  // namespace pelcor::receipt
