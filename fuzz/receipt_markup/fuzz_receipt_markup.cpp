// libFuzzer harness for the receipt markup reader and the ESC/POS writer:
// any input reads without a crash into a document whose printed lines fill
// the paper exactly, stay UTF-8, and whose operations and problems name
// lines of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "layout/cell_width.h"
#include "receipt/receipt_markup.h"
#include "receipt/receipt_writer.h"

namespace {

using namespace pelcor;

// Passes text through as its UTF-8 bytes and refuses every tenth symbol,
// so that the writer's refusal path runs too.
class PlainContent : public receipt::ReceiptContent {
 public:
  std::string Text(std::string_view utf8, std::vector<std::uint8_t>& out) override {
    out.insert(out.end(), utf8.begin(), utf8.end());
    return "";
  }
  std::string Barcode(const BarcodeRequest& request, std::vector<std::uint8_t>& out) override {
    return Symbol(request.data, out);
  }
  std::string Qr(const QrRequest& request, std::vector<std::uint8_t>& out) override {
    return Symbol(request.data, out);
  }
  std::string Picture(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& out) override {
    out.push_back(static_cast<std::uint8_t>(png.size()));
    return "";
  }

 private:
  std::string Symbol(const std::string& data, std::vector<std::uint8_t>& out) {
    if (++count_ % 10 == 0) return "refused";
    out.push_back(static_cast<std::uint8_t>(data.size()));
    return "";
  }
  int count_ = 0;
};

int LinesIn(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++lines;
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) ++lines;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  const int lines = LinesIn(markup);
  for (int paper : {1, 20, 48}) {
    receipt::MarkupSettings settings;
    settings.paperCells = paper;
    const receipt::ReceiptDocument document = receipt::ReadReceiptMarkup(markup, settings);
    for (const receipt::ReceiptOperation& op : document.operations) {
      if (op.sourceLine < 1 || op.sourceLine > lines) std::abort();
      if (op.kind != receipt::ReceiptOperation::Kind::kText && op.kind != receipt::ReceiptOperation::Kind::kRule) {
        continue;
      }
      if (op.line.Cells() != paper) std::abort();
      int measured = 0;
      for (const layout::PrintedSpan& span : op.line.spans) {
        if (!layout::IsWellFormedUtf8(span.utf8)) std::abort();
        measured += layout::CellsOf(span.utf8) * span.style.width;
      }
      if (measured != paper) std::abort();
    }
    for (const receipt::MarkupProblem& problem : document.problems) {
      if (problem.line < 1 || problem.line > lines || problem.what.empty()) std::abort();
    }
    PlainContent content;
    const receipt::EscposReceipt printed = receipt::RenderEscpos(document, content);
    if (printed.problems.size() < document.problems.size()) std::abort();
  }
  return 0;
}
